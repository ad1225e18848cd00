/*
 * Keeps the single platform record in a function-local static; installing moves the old record out
 * and returns it.
 */
#include "platform/Platform.h"

#include <utility>

namespace tarn {

namespace {
TPlatform& Record() {
  static TPlatform record;
  return record;
}
}  // namespace

TPlatform InstallPlatform(TPlatform platform) {
  TPlatform previous = std::move(Record());
  Record() = std::move(platform);
  return previous;
}

const TPlatform& Platform() { return Record(); }

}  // namespace tarn
