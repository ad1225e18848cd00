// The forms that ask whether to download again after every URL failed:
// `ToruProxy` (Yes/No, with the proxy settings to use) while the HTTP client is in
// use, and `ToruProxyEx` (OK/Cancel, resume or start over) while the system
// downloader is. Their texts are built-in texts (replaceable by a language file).
#pragma once
#include <windows.h>

#include "media/DownloadRules.h"

namespace tarn {

// Result codes of the two forms.
constexpr int kRetryYes = 6, kRetryNo = 7;  // ToruProxy
constexpr int kRetryOk = 1, kRetryCancel = 2;  // ToruProxyEx

// Shows `ToruProxy` with its fields filled from `inout`; on Yes (6) the fields are
// written back. Closing the form otherwise answers No (7).
int ShowProxyRetryForm(HWND owner, TProxySettings& inout);

// Shows `ToruProxyEx` with `Resume` selected; answers OK (1) or Cancel (2).
// After `timeoutMs` (one minute) it closes by itself with OK, keeping the
// selection. `resume` gets whether `Resume` is selected (unless Cancel).
int ShowDownloadRetryForm(HWND owner, bool& resume, unsigned timeoutMs = 60000);

}  // namespace tarn
