/*
 * Implements the package edits' database interface on msi.dll. OpenMsiPackage checks that every
 * function it needs was bound, opens the package in direct mode and wraps the handle in
 * TMsiPackageDatabase. SQL statements run through a view, with an optional record of string
 * parameters. Column updates fetch each row of a select, change field 1 and write the row back
 * with MSIMODIFY_UPDATE. Summary properties are read with one retry on a too-small buffer and
 * written through a persisted summary handle. Every handle is a TMsiHandle, so it is closed when
 * it leaves scope.
 */
#include "installer/win32/MsiDatabase.h"

#include <vector>

#include "installer/win32/MsiLib.h"

namespace tarn {

namespace {

// Property types of the summary information (VARENUM values).
constexpr UINT kTypeInteger = 3;  // VT_I4
constexpr UINT kTypeString = 30;  // VT_LPSTR

class TMsiPackageDatabase : public IPackageDatabase {
 public:
  explicit TMsiPackageDatabase(TMsiHandle db) : db_(std::move(db)) {}

  // Parameters bind as strings to fields 1..n in order; with none, a null record handle is passed
  // to MsiViewExecute. Only the execute result decides the return value, and the view is closed
  // either way.
  bool Execute(const std::string& sql, const std::vector<std::string>& params) override {
    const TMsiApi& m = MsiApi();
    TMsiHandle view;
    if (m.MsiDatabaseOpenViewA(db_.Get(), sql.c_str(), view.Out()) != ERROR_SUCCESS) return false;
    TMsiHandle record;
    if (!params.empty()) {
      record = TMsiHandle(m.MsiCreateRecord(static_cast<UINT>(params.size())));
      for (size_t i = 0; i < params.size(); ++i)
        m.MsiRecordSetStringA(record.Get(), static_cast<UINT>(i + 1), params[i].c_str());
    }
    UINT r = m.MsiViewExecute(view.Get(), record.Get());
    m.MsiViewClose(view.Get());
    return r == ERROR_SUCCESS;
  }

  // The select must put the changed column first: field 1 of each fetched row is read, passed to
  // `change` and written back into that row.
  bool UpdateStringColumn(const std::string& select,
                          const std::function<std::string(const std::string&)>& change) override {
    return UpdateEach(select, [&](MSIHANDLE row) {
      std::string value = FieldText(row);
      MsiApi().MsiRecordSetStringA(row, 1, change(value).c_str());
    });
  }

  bool UpdateIntegerColumn(const std::string& select, const std::function<int(int)>& change) override {
    return UpdateEach(select, [&](MSIHANDLE row) {
      int value = MsiApi().MsiRecordGetInteger(row, 1);
      // A null integer in the column reaches `change` as 0, so a missing number is edited as if it
      // were zero.
      if (value == static_cast<int>(MSI_NULL_INTEGER)) value = 0;
      MsiApi().MsiRecordSetInteger(row, 1, change(value));
    });
  }

  // Opens a read-only summary handle (update count 0). On ERROR_MORE_DATA the buffer grows to the
  // reported size plus one for the terminator and the read is tried once more; any other failure,
  // or a second shortfall, gives empty text.
  std::string SummaryString(unsigned property) override {
    TMsiHandle info;
    if (MsiApi().MsiGetSummaryInformationA(db_.Get(), nullptr, 0, info.Out()) != ERROR_SUCCESS) return {};
    std::vector<char> buf(260);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UINT type = 0;
      INT number = 0;
      FILETIME time{};
      DWORD size = static_cast<DWORD>(buf.size());
      UINT r = MsiApi().MsiSummaryInfoGetPropertyA(info.Get(), property, &type, &number, &time, buf.data(), &size);
      if (r == ERROR_SUCCESS) return std::string(buf.data(), size);
      if (r != ERROR_MORE_DATA) return {};
      buf.resize(size + 1);  // a template longer than the usual 260 characters
    }
    return {};
  }

  bool SetSummaryString(unsigned property, const std::string& value) override {
    return SetSummary(property, kTypeString, 0, value.c_str());
  }

  bool SetSummaryInteger(unsigned property, int value) override { return SetSummary(property, kTypeInteger, value, nullptr); }

  bool Commit() override { return MsiApi().MsiDatabaseCommit(db_.Get()) == ERROR_SUCCESS; }

 private:
  // The first call passes a zero-size buffer only to learn the length. The reported length leaves
  // out the terminator, so one is added; e.g. a 10-character value gets an 11-char buffer. Any
  // answer other than ERROR_MORE_DATA, or a failed second read, gives empty text.
  static std::string FieldText(MSIHANDLE row) {
    DWORD size = 0;
    char empty[1] = "";
    if (MsiApi().MsiRecordGetStringA(row, 1, empty, &size) != ERROR_MORE_DATA) return {};
    std::vector<char> buf(size + 1);
    size = static_cast<DWORD>(buf.size());
    if (MsiApi().MsiRecordGetStringA(row, 1, buf.data(), &size) != ERROR_SUCCESS) return {};
    return std::string(buf.data(), size);
  }

  template <typename F>
  bool UpdateEach(const std::string& select, F&& change) {
    const TMsiApi& m = MsiApi();
    TMsiHandle view;
    if (m.MsiDatabaseOpenViewA(db_.Get(), select.c_str(), view.Out()) != ERROR_SUCCESS) return false;
    if (m.MsiViewExecute(view.Get(), 0) != ERROR_SUCCESS) return false;
    bool ok = true;
    for (;;) {
      TMsiHandle row;
      if (m.MsiViewFetch(view.Get(), row.Out()) != ERROR_SUCCESS) break;
      change(row.Get());
      if (m.MsiViewModify(view.Get(), MSIMODIFY_UPDATE, row.Get()) != ERROR_SUCCESS) ok = false;
    }
    m.MsiViewClose(view.Get());
    return ok;
  }

  // Opens the summary with an update count of 1 so one property can be changed, then persists it;
  // the zeroed FILETIME is only a placeholder, since the callers here write string and integer
  // types.
  bool SetSummary(unsigned property, UINT type, int number, const char* text) {
    const TMsiApi& m = MsiApi();
    TMsiHandle info;
    if (m.MsiGetSummaryInformationA(db_.Get(), nullptr, 1, info.Out()) != ERROR_SUCCESS) return false;
    FILETIME time{};
    if (m.MsiSummaryInfoSetPropertyA(info.Get(), property, type, number, &time, text) != ERROR_SUCCESS) return false;
    return m.MsiSummaryInfoPersist(info.Get()) == ERROR_SUCCESS;
  }

  TMsiHandle db_;
};

}  // namespace

std::unique_ptr<IPackageDatabase> OpenMsiPackage(const std::string& path) {
  const TMsiApi& m = MsiApi();
  // Every function the methods call is checked here, so the methods call them without their own
  // null checks; an msi.dll that lacks any of them gives null, just as a missing library does.
  if (!m.MsiOpenDatabaseA || !m.MsiDatabaseOpenViewA || !m.MsiViewExecute || !m.MsiViewFetch || !m.MsiViewModify ||
      !m.MsiViewClose || !m.MsiCreateRecord || !m.MsiRecordGetInteger || !m.MsiRecordSetInteger ||
      !m.MsiRecordGetStringA || !m.MsiRecordSetStringA || !m.MsiGetSummaryInformationA ||
      !m.MsiSummaryInfoGetPropertyA || !m.MsiSummaryInfoSetPropertyA || !m.MsiSummaryInfoPersist ||
      !m.MsiDatabaseCommit || !m.MsiCloseHandle)
    return nullptr;
  TMsiHandle db;
  if (m.MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_DIRECT, db.Out()) != ERROR_SUCCESS) return nullptr;
  return std::make_unique<TMsiPackageDatabase>(std::move(db));
}

}  // namespace tarn
