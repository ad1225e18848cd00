// The retry-extraction form `ToruExtract`: Download a fresh copy, Extract again, or
// Cancel; it answers Download by itself after 60 seconds.
#pragma once
#include "media/MediaFetch.h"

namespace tarn {

TExtractAnswer ShowExtractForm();

}  // namespace tarn
