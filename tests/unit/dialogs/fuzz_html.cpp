// libFuzzer target over the HTML viewer's reader: any input gives a model whose
// runs cover the text in order, whose paragraphs are its lines and whose links lie
// inside it; its RTF is 7-bit text with balanced groups; the decisions on its
// links and its meta refresh never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/HtmlView.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  tarn::THtmlDocument d = tarn::ParseHtml(html);
  size_t at = 0;
  for (const auto& r : d.runs) {
    Check(r.start == at && r.length > 0);
    at += r.length;
  }
  Check(at == d.text.size());
  size_t line = 0;
  for (const auto& p : d.paragraphs) {
    Check(p.start == line && p.start + p.length <= d.text.size());
    Check(p.start + p.length == d.text.size() || d.text[p.start + p.length] == '\n');
    Check(d.text.substr(p.start, p.length).find('\n') == std::string::npos);
    Check(p.indent >= 0 && p.indent <= 16);
    line = p.start + p.length + 1;
  }
  Check(line == d.text.size() + 1);
  size_t end = 0;
  for (const auto& l : d.links) {
    Check(l.start >= end && l.length > 0 && l.start + l.length <= d.text.size());
    end = l.start + l.length;
    tarn::DecideHotSpot(l.href, "C:\\Setup\\support\\index.htm");
  }
  std::string rtf = tarn::HtmlToRtf(d);
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    Check(static_cast<unsigned char>(rtf[i]) < 0x80);
    if (rtf[i] == '\\') ++i;
    else if (rtf[i] == '{') ++depth;
    else if (rtf[i] == '}') Check(--depth >= 0);
  }
  Check(depth == 0);
  if (d.refresh) tarn::MetaRefreshTarget(d.refresh->url, "C:\\Setup\\support");
  return 0;
}
