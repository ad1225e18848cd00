/* oru.lib: the 7z archive library of the setup engine (32-bit Windows DLL).
 *
 * All strings are ANSI (the system code page) and NUL-terminated; every function
 * and callback uses __stdcall. Entry paths use '\' between folder names, exactly
 * as OpenListArchive lists them.
 *
 *   intptr_t OpenListArchive(path, flags, passwordCb, 0, 0, 0, password, &entries, &count)
 *     Reads the archive's headers and returns a handle (0 on failure) and an array of
 *     `count` ORU_ENTRY records in archive order, valid until CloseListArchive(handle).
 *     An entry stored without a name (7-Zip makes one from standard input) is listed, and
 *     extracted, under the archive's file name without its extension, as 7-Zip names it
 *     ("C:\dl\data.7z" -> "data"; "data" when the name has no extension -> "data~").
 *     `flags` and the three arguments after the password callback are reserved and
 *     ignored (pass 0).
 *
 *   int CloseListArchive(handle)  - frees the listing; 1 on success, 0 for an unknown handle.
 *
 *   int ExtractArchive(path, mode, target, targets, flag, password, passwordCb,
 *                      progressCb, confirmCb, overwriteCb)
 *     Extracts into the folder `target` (created with its parents when missing). The target
 *     may be, or lie below, a symbolic link or junction; below the target, a folder or file
 *     in the way that is a link, junction or other reparse point fails the call with
 *     ORU_E_WRITE, so nothing is written outside the target.
 *     mode     ORU_MODE_FULL_PATHS (1): entries keep their folder names below the target;
 *              it is the only mode, any other value fails with ORU_E_GENERAL.
 *     targets  the entry paths to extract (each must name an entry, else ORU_E_BAD_PATH);
 *              NULL extracts every entry.
 *     flag     ORU_FLAG_RESTORE_METADATA (0): files get their stored modification time and
 *              attributes; ORU_FLAG_DATA_ONLY (1): files get the current time and normal
 *              attributes. Other bits are reserved.
 *     Returns 1 on success, 0 on failure (code from GetLastArchiveError). Every entry
 *     path is checked first: a path that is absolute, has a drive letter or UNC prefix,
 *     a ".." component, a name Windows would alter, or a reserved device name (CON, PRN,
 *     AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM/LPT with the superscript digits
 *     U+00B9, U+00B2, U+00B3, in any case, also with an extension) fails the whole call with
 *     ORU_E_UNSAFE_PATH before anything is written. Each file is written under a new
 *     temporary name in its folder (".oru~" with the process id and a counter, created
 *     exclusively: a name already taken, by an entry or anything else, is never opened
 *     but skipped for the next) and renamed when its data and CRC are complete and
 *     correct; on every failure the temporary file is removed, so a failed call never
 *     leaves a partial file under an entry's name.
 *
 *   int GetLastArchiveError(void)  - the code of the last failure (0 after a success).
 *
 * Passwords: the password callback is asked at most once per call, the first time an
 * encrypted header or folder needs a password; the text it returns is kept for every
 * other encrypted header and folder of the same call. When the callback is NULL or
 * answers 0, the `password` argument is used (NULL or "" means none). The text is
 * converted through the ANSI code page to UTF-16 for the key derivation; derived keys
 * are cached within the call.
 *
 * Callbacks:
 *   int ORU_PASSWORD_CB(char* buffer)   buffer holds ORU_PASSWORD_SIZE bytes; copy the
 *       password (NUL-terminated) and return 1, or return 0 for none.
 *   int ORU_PROGRESS_CB(const char* entryPath, uint64 done, uint64 total)  bytes of the
 *       selected entries written so far and their total; called while data is written and
 *       once more at the end with done == total. Return 0 to cancel (ORU_E_CANCELLED).
 *   int ORU_CONFIRM_CB(int entryIndex, const char* entryPath)  the two-argument
 *       callback, asked before each selected entry: non-zero extracts it, 0 skips it.
 *   int ORU_OVERWRITE_CB(path, oldSizeLow, oldSizeHigh, oldTimeLow, oldTimeHigh,
 *       newSizeLow, newSizeHigh, newTimeLow, newTimeHigh, reserved)  ten 32-bit
 *       arguments, asked when a file to be written exists: ORU_OVERWRITE_YES (4)
 *       replaces it, ORU_OVERWRITE_NO (1) keeps it and skips the entry, ORU_OVERWRITE_CANCEL
 *       (0) stops the call (ORU_E_CANCELLED); other answers count as ORU_OVERWRITE_NO.
 *       Times are FILETIME (UTC). With a NULL callback existing files are replaced.
 *   Any callback may be NULL.
 */
#ifndef ORU_API_H
#define ORU_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORU_PASSWORD_SIZE 1024

#define ORU_MODE_FULL_PATHS 1
#define ORU_FLAG_RESTORE_METADATA 0
#define ORU_FLAG_DATA_ONLY 1

#define ORU_OVERWRITE_CANCEL 0
#define ORU_OVERWRITE_NO 1
#define ORU_OVERWRITE_YES 4

#define ORU_E_GENERAL 1000      /* general failure */
#define ORU_E_NOT_FOUND 1001    /* archive file not found */
#define ORU_E_BAD_PATH 1002     /* a target path names no entry of the archive */
#define ORU_E_OPEN 1003         /* unsupported or damaged archive, or incorrect password for its header */
#define ORU_E_DATA 1004         /* corrupt data (decoder failure, CRC mismatch) */
#define ORU_E_UNSAFE_PATH 1005  /* an entry would land outside the target folder */
#define ORU_E_CANCELLED 1006    /* a callback asked to stop */
#define ORU_E_WRITE 1007        /* an output file or folder could not be written (also: a link in the way) */
#define ORU_E_UNSUPPORTED 1008  /* a compression method this library does not decode */
#define ORU_E_PASSWORD 1009     /* encrypted data and no or a wrong password */
#define ORU_E_LIMIT 1010        /* a size or count beyond the library's limits (memory) */

/* Flag bits of ORU_ENTRY.flags. */
#define ORU_ENTRY_DIRECTORY 1
#define ORU_ENTRY_ENCRYPTED 2
#define ORU_ENTRY_CRC 4

/* One listed entry, 48 bytes. */
typedef struct ORU_ENTRY {
  const char* path;        /*  0: path inside the archive */
  uint32_t reserved0;      /*  4 */
  uint64_t size;           /*  8: unpacked size */
  uint64_t packedSize;     /* 16: packed size of its solid block, on the block's first entry; else 0 */
  uint32_t crc;            /* 24: CRC-32 of the data when ORU_ENTRY_CRC is set */
  uint32_t flags;          /* 28: ORU_ENTRY_... */
  uint32_t mtimeLow;       /* 32: modification time, FILETIME (UTC); 0 when not stored */
  uint32_t mtimeHigh;      /* 36 */
  uint32_t attributes;     /* 40: Windows file attributes */
  uint32_t reserved1;      /* 44 */
} ORU_ENTRY;

typedef struct TSZW_TARGETFILES {
  char** paths;
  int32_t count;
} TSZW_TARGETFILES;

#ifdef __cplusplus
}
#endif

#endif
