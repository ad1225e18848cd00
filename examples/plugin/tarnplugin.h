/* tarnplugin.h - the calling contract of a Tarnwickdale plug-in library.
 *
 * A plug-in library is a 32-bit Windows DLL that implements one or more script
 * commands. The engine loads it afresh for every script line that names one of
 * its commands, calls its entry point RunTimeExecute twice, and unloads it.
 *
 * The variables
 *   The plug-in receives every variable of the setup as one text of alternating
 *   names and values separated by commas ("comma text"): an item that contains a
 *   blank, a control character, a comma or a double quote is enclosed in double
 *   quotes, with each double quote inside doubled. Example:
 *       TITLE,"My Product",MAINTENANCE,FALSE,NOTE,"say ""hi""",EMPTY,
 *   It gives back the complete new set in the same form: the engine's variables
 *   are then exactly the ones given back, so a variable left out is removed, a
 *   new one is added and a changed value replaces the old one.
 *
 * The two calls
 *   1st call, buffer == NULL: do the work and return the length in bytes (without
 *       the terminating NUL) of the text to give back, or -1 to leave every
 *       variable as it was.
 *   2nd call, with the same arguments and a buffer of (1st result + 1) bytes: write
 *       that text and a terminating NUL into the buffer. The result is ignored.
 *   Keep the text between the calls (in a static or in the cell): the library
 *   stays loaded from the first call to the second.
 *   A crash or an unhandled Windows exception in the first call leaves the
 *   variables unchanged; so does one in the second call. An empty text given
 *   back ends the setup with "General setup failure".
 *
 * Progress
 *   The engine runs the call on a worker thread while its wizard stays responsive.
 *   Call the progress callback with a percentage (1..100) and a status text: the
 *   shown progress page displays them. It returns 1 to go on, 0 once the user has
 *   cancelled: stop then, and return what you have (or -1). A plug-in that never
 *   calls it cannot be cancelled.
 *
 * Building
 *   Export the entry point under its plain name: with MinGW link with
 *   -Wl,--kill-at (or list it in a .def file); with other compilers use a .def
 *   file. The parameter text is parameter 1 of the script line exactly as written
 *   (not expanded): expand $NAME$ references yourself from the variables received.
 */
#ifndef TARNPLUGIN_H
#define TARNPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TARN_STDCALL __stdcall
#else
#define TARN_STDCALL
#endif

/* The progress callback: percent 1..100, status text (ANSI, NUL-terminated).
 * Returns 1 to go on, 0 when the user has cancelled. */
typedef int32_t(TARN_STDCALL* TarnProgressCallback)(int32_t percent, const char* status);

/* The entry point every plug-in exports as "RunTimeExecute".
 *   owner      handle (HWND) of the wizard page shown without waiting, 0 when none;
 *              the only engine window a plug-in may use (as owner of its own boxes)
 *   variables  all variables as comma text (ANSI, NUL-terminated)
 *   parameters parameter 1 of the script line as written (ANSI, NUL-terminated)
 *   progress   the progress callback (may be called from the calling thread only)
 *   cell       address of a 32-bit cell kept by the engine for the whole run,
 *              zero at start; the engine never reads or writes it
 *   buffer     NULL in the first call; in the second call (1st result + 1) bytes
 *              for the text given back (not cleared)
 * Returns, in the first call, the length of the text to give back or -1. */
typedef int32_t(TARN_STDCALL* TarnRunTimeExecute)(uint32_t owner, const char* variables, const char* parameters,
                                                  TarnProgressCallback progress, uint32_t* cell, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* TARNPLUGIN_H */
