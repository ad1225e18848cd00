// An example plug-in: edits the setup's variables as its parameter text says and
// reports its progress. The parameter text is a list of steps separated by ";":
//   set NAME=VALUE   adds NAME or changes its value ($OTHER$ in VALUE is replaced
//                    by the value of the variable OTHER as received)
//   upper NAME       upper-cases the value of NAME
//   del NAME         removes NAME
//   wait MS          waits MS milliseconds (to watch the progress)
// After each step it reports "Example plug-in: step i of n" with the percentage done.
#include <windows.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tarnplugin.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Comma text into items: quoted items may hold commas, blanks and doubled quotes.
std::vector<std::string> SplitCommaText(const char* text) {
  std::vector<std::string> items;
  const char* p = text;
  if (!*p) return items;
  for (;;) {
    std::string item;
    if (*p == '"') {
      ++p;
      while (*p) {
        if (*p == '"') {
          if (p[1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += *p++;
      }
      while (*p && *p != ',') item += *p++;  // text after the closing quote belongs to the item
    } else {
      while (*p && *p != ',') item += *p++;
    }
    items.push_back(item);
    if (*p != ',') break;
    ++p;
  }
  return items;
}

std::string Quoted(const std::string& item) {
  bool quote = false;
  for (unsigned char c : item)
    if (c <= ' ' || c == ',' || c == '"') quote = true;
  if (!quote) return item;
  std::string out = "\"";
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JoinCommaText(const Variables& vars) {
  std::string out;
  for (const auto& [name, value] : vars) {
    if (!out.empty()) out += ',';
    out += Quoted(name) + "," + Quoted(value);
  }
  return out;
}

Variables::iterator Find(Variables& vars, const std::string& name) {
  for (auto it = vars.begin(); it != vars.end(); ++it)
    if (SameName(it->first, name)) return it;
  return vars.end();
}

std::string Expand(const std::string& text, const Variables& received) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('$', i);
    size_t close = open == std::string::npos ? open : text.find('$', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    bool found = false;
    for (const auto& [n, v] : received)
      if (SameName(n, name)) {
        out += v;
        found = true;
        break;
      }
    if (!found) out += text.substr(open, close - open + 1);
    i = close + 1;
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The text given back, kept from the first call to the second.
std::string g_result;

}  // namespace

extern "C" __declspec(dllexport) int32_t __stdcall RunTimeExecute(uint32_t owner, const char* variables,
                                                                  const char* parameters,
                                                                  TarnProgressCallback progress, uint32_t* cell,
                                                                  char* buffer) {
  if (buffer) {  // second call: hand the text over
    memcpy(buffer, g_result.c_str(), g_result.size() + 1);
    return 0;
  }
  std::vector<std::string> items = SplitCommaText(variables);
  Variables received;
  for (size_t i = 0; i + 1 < items.size(); i += 2) received.emplace_back(items[i], items[i + 1]);
  Variables vars = received;

  std::vector<std::string> steps;
  std::string all = parameters ? parameters : "";
  for (size_t start = 0;;) {
    size_t end = all.find(';', start);
    std::string step = Trim(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!step.empty()) steps.push_back(step);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    size_t blank = step.find(' ');
    std::string verb = step.substr(0, blank), rest = blank == std::string::npos ? "" : Trim(step.substr(blank + 1));
    if (verb == "set") {
      size_t eq = rest.find('=');
      std::string name = Trim(rest.substr(0, eq)), value = eq == std::string::npos ? "" : rest.substr(eq + 1);
      value = Expand(value, received);
      auto it = Find(vars, name);
      if (it != vars.end())
        it->second = value;
      else
        vars.emplace_back(name, value);
    } else if (verb == "upper") {
      auto it = Find(vars, rest);
      if (it != vars.end())
        for (char& c : it->second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (verb == "del") {
      auto it = Find(vars, rest);
      if (it != vars.end()) vars.erase(it);
    } else if (verb == "wait") {
      Sleep(static_cast<DWORD>(atoi(rest.c_str())));
    }
    std::string status = "Example plug-in: step " + std::to_string(i + 1) + " of " + std::to_string(steps.size());
    int32_t percent = static_cast<int32_t>(100 * (i + 1) / steps.size());
    if (progress && progress(percent < 1 ? 1 : percent, status.c_str()) == 0) return -1;  // cancelled: no change
  }
  ++*cell;  // how many times this plug-in ran in this setup (kept by the engine)
  auto runs = Find(vars, "EXAMPLE_RUNS");
  if (runs == vars.end()) runs = vars.insert(vars.end(), {"EXAMPLE_RUNS", ""});
  runs->second = std::to_string(*cell);
  g_result = JoinCommaText(vars);
  return static_cast<int32_t>(g_result.size());
}
