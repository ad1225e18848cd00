// The metabase back end (web servers before IIS 7): the ADSI provider's objects
// driven by late binding. Any automation failure ends the operation silently.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/IisRules.h"
#include "commands/win32/IisBackends.h"
#include "common/Strings.h"
#include "common/win32/WideText.h"

namespace tarn::iis {

namespace {

// COM for the calling thread for the length of one operation.
struct TComScope {
  // The result is kept so that only a successful initialisation is balanced by CoUninitialize.
  // S_FALSE (COM already initialised on this thread) also counts as success and needs its own
  // uninitialise.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~TComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// An owned VARIANT.
struct TVar {
  VARIANT v;
  TVar() { VariantInit(&v); }
  TVar(const TVar&) = delete;
  TVar& operator=(const TVar&) = delete;
  // VariantClear releases whatever the VARIANT owns (BSTR, interface, array), so anything stored
  // in v belongs to this object.
  ~TVar() { VariantClear(&v); }
};

// The BSTR is allocated here; whoever receives the VARIANT must clear it. Call and PropertyPut do
// this for their arguments.
void SetText(VARIANT& v, const std::string& s) {
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(Wide(s).c_str());
}
void SetInt(VARIANT& v, int32_t n) {
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
}
void SetBool(VARIANT& v, bool b) {
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

// An owned IDispatch with late-bound calls. Arguments are given in order.
class TObj {
 public:
  TObj() = default;
  explicit TObj(IDispatch* p) : p_(p) {}
  TObj(const TObj&) = delete;
  TObj& operator=(const TObj&) = delete;
  TObj(TObj&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TObj& operator=(TObj&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~TObj() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  explicit operator bool() const { return p_ != nullptr; }
  IDispatch* Get() const { return p_; }

  // Callers pass arguments in source order. IDispatch::Invoke expects them last-first, so the copy
  // is reversed. For example, Put(name, value) becomes {value, name}.
  bool Invoke(const wchar_t* name, WORD kind, std::vector<VARIANT>& args, VARIANT* result) const {
    if (!p_) return false;
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(p_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id))) return false;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must pass its single value as the named argument DISPID_PROPERTYPUT, or
    // Invoke fails.
    if (kind == DISPATCH_PROPERTYPUT) {
      dp.rgdispidNamedArgs = &put;
      dp.cNamedArgs = 1;
    }
    HRESULT hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &dp, result, nullptr, nullptr);
    return SUCCEEDED(hr);
  }
  // A method call; the arguments are cleared afterwards.
  bool Call(const wchar_t* name, std::vector<VARIANT> args = {}, VARIANT* result = nullptr) const {
    bool ok = Invoke(name, DISPATCH_METHOD, args, result);
    // Invoke got shallow copies, so the caller's VARIANTs still own their BSTRs and objects; they
    // are freed here whether or not the call succeeded.
    for (VARIANT& a : args) VariantClear(&a);
    return ok;
  }
  bool PropertyGet(const wchar_t* name, VARIANT* result) const {
    std::vector<VARIANT> none;
    return Invoke(name, DISPATCH_PROPERTYGET, none, result);
  }
  bool PropertyPut(const wchar_t* name, VARIANT value) const {
    std::vector<VARIANT> args{value};
    bool ok = Invoke(name, DISPATCH_PROPERTYPUT, args, nullptr);
    // The value is cleared even when the put fails, so ownership of `value` always passes to this
    // call.
    VariantClear(&args[0]);
    return ok;
  }
  // ADSI: Get(name), Put(name, value), SetInfo.
  bool GetValue(const std::string& name, VARIANT* result) const {
    VARIANT a;
    SetText(a, name);
    // The braced list copies `a` into the vector that Call clears afterwards, so the name string
    // is freed there.
    return Call(L"Get", {a}, result);
  }
  bool PutValue(const std::string& name, VARIANT value) const {
    VARIANT a;
    SetText(a, name);
    // Both the name and the value are owned by Call from here on. A value holding an array or
    // object is released after the Put.
    return Call(L"Put", {a, value});
  }
  bool PutText(const std::string& name, const std::string& value) const {
    VARIANT v;
    SetText(v, value);
    return PutValue(name, v);
  }
  bool PutInt(const std::string& name, int32_t value) const {
    VARIANT v;
    SetInt(v, value);
    return PutValue(name, v);
  }
  bool PutBool(const std::string& name, bool value) const {
    VARIANT v;
    SetBool(v, value);
    return PutValue(name, v);
  }
  bool Save() const { return Call(L"SetInfo"); }
  // IADsContainer: GetObject / Create / Delete by class and relative name.
  TObj Child(const wchar_t* method, const std::string& cls, const std::string& name) const {
    VARIANT a, b;
    SetText(a, cls);
    SetText(b, name);
    TVar r;
    if (!Call(method, {a, b}, &r.v) || r.v.vt != VT_DISPATCH || !r.v.pdispVal) return TObj();
    // The extra reference is needed because the TVar releases its copy at scope end, while the
    // returned TObj keeps its own.
    r.v.pdispVal->AddRef();
    return TObj(r.v.pdispVal);
  }
  TObj Open(const std::string& cls, const std::string& name) const { return Child(L"GetObject", cls, name); }
  TObj Create(const std::string& cls, const std::string& name) const { return Child(L"Create", cls, name); }
  bool Remove(const std::string& cls, const std::string& name) const {
    VARIANT a, b;
    SetText(a, cls);
    SetText(b, name);
    return Call(L"Delete", {a, b});
  }

 private:
  IDispatch* p_ = nullptr;
};

std::string VariantText(VARIANT& v) {
  TVar t;
  // VARIANT_ALPHABOOL makes booleans come out as words rather than numbers. A value that cannot be
  // turned into text gives an empty string.
  if (FAILED(VariantChangeType(&t.v, &v, VARIANT_ALPHABOOL, VT_BSTR))) return std::string();
  return Narrow(t.v.bstrVal);
}

// The web service object "IIS://<host>/w3svc" through the provider's namespace.
TObj WebService(const std::string& host) {
  IDispatch* p = nullptr;
  std::wstring name = Wide("IIS://" + IisServiceName(host));
  // CoGetObject binds the moniker string through the provider's namespace. On failure the empty
  // TObj makes every public operation below stop early.
  if (FAILED(CoGetObject(name.c_str(), nullptr, IID_IDispatch, reinterpret_cast<void**>(&p)))) return TObj();
  return TObj(p);
}

std::string Text(int32_t n) { return std::to_string(n); }

// The children of the web service (class, name, server comment); an error while
// enumerating keeps what was gathered.
std::vector<TIisChild> Children(const TObj& service) {
  std::vector<TIisChild> r;
  TVar e;
  // The service is enumerated through its _NewEnum property. The enumerator may come back as
  // IUnknown or IDispatch; punkVal covers both because the two share the union slot.
  if (!service.PropertyGet(L"_NewEnum", &e.v)) return r;
  IEnumVARIANT* it = nullptr;
  IUnknown* u = (e.v.vt == VT_UNKNOWN || e.v.vt == VT_DISPATCH) ? e.v.punkVal : nullptr;
  if (!u || FAILED(u->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&it)))) return r;
  for (;;) {
    TVar item;
    ULONG got = 0;
    // Anything but exactly one item with S_OK ends the loop. S_FALSE marks the end of the list.
    if (it->Next(1, &item.v, &got) != S_OK || got != 1) break;
    // Items that are not objects are skipped rather than ending the enumeration.
    if (item.v.vt != VT_DISPATCH || !item.v.pdispVal) continue;
    // A reference is added for `child` because `item` releases its own at the end of each pass.
    item.v.pdispVal->AddRef();
    TObj child(item.v.pdispVal);
    TIisChild c;
    TVar cls, name, comment;
    // A failure here breaks out, so the children read so far are still returned, and the
    // enumerator is still released below.
    if (!child.PropertyGet(L"Class", &cls.v) || !child.PropertyGet(L"Name", &name.v)) break;
    c.className = VariantText(cls.v);
    c.name = VariantText(name.v);
    // Only web servers carry a ServerComment. Other children, such as filters or pools, keep an
    // empty comment.
    if (SameText(c.className, "IIsWebServer")) {
      if (!child.GetValue("ServerComment", &comment.v)) break;
      c.comment = VariantText(comment.v);
    }
    r.push_back(std::move(c));
  }
  it->Release();
  return r;
}

// Sites are addressed by their numeric index as the relative name, e.g. index 3 opens
// "IIsWebServer" named "3".
TObj Server(const TObj& service, int32_t index) { return service.Open("IIsWebServer", Text(index)); }

TObj Target(const TObj& service, bool site, int32_t index, const std::string& folder) {
  TObj server = Server(service, index);
  // With `site` set, or when the server cannot be opened, the server object itself (possibly
  // empty) is the target. Otherwise the target is the virtual directory under it.
  if (site || !server) return server;
  return server.Open("IIsWebVirtualDir", MetabaseFolderPath(folder));
}

std::optional<int32_t> NextFree(const TObj& service) {
  // The rule receives whether the service exists and a probe that reports whether an index is
  // already taken, i.e. whether that server opens.
  return NextFreeSiteIndex(static_cast<bool>(service),
                           [&service](int32_t i) { return static_cast<bool>(Server(service, i)); });
}

// Appends the entries to the object's "MimeMap" one at a time, saving after each.
void AddMimeEntries(const TObj& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  CLSID cls;
  // The class of the entries ("MimeMap") must be registered. Otherwise nothing is added.
  if (entries.empty() || FAILED(CLSIDFromProgID(L"MimeMap", &cls))) return;
  for (const auto& [ext, type] : entries) {
    TVar old;
    // The list is read again for every entry, because the previous pass saved a longer list. Each
    // pass thus appends to what is stored.
    if (!dir.GetValue("MimeMap", &old.v)) return;
    LONG count = 0;
    // The stored value may be a plain array or a reference to one. Anything else counts as an
    // empty list.
    SAFEARRAY* src = (old.v.vt & VT_ARRAY) ? ((old.v.vt & VT_BYREF) ? *old.v.pparray : old.v.parray) : nullptr;
    LONG lower = 0, upper = -1;
    if (src && SafeArrayGetDim(src) == 1) {
      SafeArrayGetLBound(src, 1, &lower);
      SafeArrayGetUBound(src, 1, &upper);
      // For example, bounds 0..2 give count 3. The new vector then holds 4 slots and the new entry
      // goes into slot 3. Without a one-dimensional array, upper stays -1 and count is 0.
      count = upper - lower + 1;
    }
    SAFEARRAY* grown = SafeArrayCreateVector(VT_VARIANT, 0, count + 1);
    if (!grown) return;
    for (LONG i = 0; i < count; ++i) {
      TVar element;
      LONG at = lower + i;
      if ((old.v.vt & VT_TYPEMASK) == VT_VARIANT)
        SafeArrayGetElement(src, &at, &element.v);
      // SafeArrayPutElement copies the VARIANT, so `element` is still cleared by its TVar. Slots
      // of a non-VARIANT array stay empty.
      SafeArrayPutElement(grown, &i, &element.v);
    }
    IDispatch* entry = nullptr;
    if (FAILED(CoCreateInstance(cls, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&entry)))) {
      // Until `value` takes it over, the new array belongs to this function and has to be
      // destroyed on this path.
      SafeArrayDestroy(grown);
      return;
    }
    TObj mime(entry);
    VARIANT e1, e2;
    SetText(e1, ext);
    SetText(e2, type);
    mime.PropertyPut(L"Extension", e1);
    mime.PropertyPut(L"MimeType", e2);
    TVar last;
    last.v.vt = VT_DISPATCH;
    last.v.pdispVal = mime.Get();
    // `last` owns this reference, and the array keeps its own copy after the put.
    last.v.pdispVal->AddRef();
    SafeArrayPutElement(grown, &count, &last.v);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = grown;
    // `value` passes the array to PutValue, which clears it after the call. If the Put or the
    // SetInfo fails, the remaining entries are dropped.
    if (!dir.PutValue("MimeMap", value) || !dir.Save()) return;
  }
}

}  // namespace

std::string MetabaseSiteList(const std::string& host) {
  // Every public operation opens its own COM scope. The scope is declared first, so it outlives
  // every object created after it.
  TComScope com;
  TObj service = WebService(host);
  return service ? IisSiteList(Children(service)) : std::string();
}

int32_t MetabaseSiteIndex(const std::string& host, const std::string& name) {
  TComScope com;
  TObj service = WebService(host);
  // 0 is the result both when the service is unavailable and when no site matches.
  return service ? IisSiteIndex(Children(service), name) : 0;
}

std::optional<int32_t> MetabaseNextFreeIndex(const std::string& host) {
  TComScope com;
  return NextFree(WebService(host));
}

std::optional<std::string> MetabaseGetProperty(const std::string& host, bool site, int32_t index,
                                               const std::string& folder, const std::string& name) {
  TComScope com;
  TObj target = Target(WebService(host), site, index, folder);
  TVar v;
  // nullopt means that the target or the named value could not be read. An empty string is a value
  // that was read.
  if (!target || !target.GetValue(name, &v.v)) return std::nullopt;
  return VariantText(v.v);
}

void MetabaseSetProperty(const std::string& host, bool site, int32_t index, const std::string& folder,
                         const std::string& name, const std::string& value) {
  TComScope com;
  TObj target = Target(WebService(host), site, index, folder);
  // Nothing is saved unless the Put succeeds.
  if (target && target.PutText(name, value)) target.Save();
}

void MetabaseCreateSite(const std::string& host, int32_t index, const TSiteSpec& s) {
  TComScope com;
  TObj service = WebService(host);
  if (!service) return;
  TObj server = Server(service, index);
  // An existing site with this index is reused and its settings are overwritten. Only a missing
  // one is created.
  if (!server) server = service.Create("IIsWebServer", Text(index));
  if (!server) return;
  // The puts stop at the first failure, and nothing is then saved. With logging off, DontLog is
  // left as it was.
  bool ok = server.PutText("ServerComment", s.name) &&
            server.PutText("ServerBindings", IisBinding(s.address, s.port, s.hostHeader)) &&
            server.PutText("SecureBindings", IisBinding(s.address, s.securePort, s.hostHeader)) &&
            server.PutInt("ConnectionTimeout", s.timeout) && server.PutBool("AllowKeepAlive", s.keepAlive) &&
            (s.logging ? server.PutInt("LogType", 1) && server.PutBool("DontLog", false)
                       : server.PutInt("LogType", 0));
  if (!ok) return;
  if (s.asp) {
    VARIANT a;
    SetText(a, "ASP");
    // These calls are made on the service, not the site. Their results are ignored, and the
    // service is saved once for both below.
    service.Call(L"EnableWebServiceExtension", {a});
  }
  if (s.executables) {
    VARIANT a;
    SetText(a, "*.exe");
    service.Call(L"EnableExtensionFile", {a});
  }
  if (s.asp || s.executables) service.Save();
  // The first Save above has already stored the site's main settings. This second group is saved
  // separately, and unlimited connections are written as -1.
  if (server.PutInt("MaxConnections", s.unlimited ? -1 : s.maxConnections) &&
      server.PutInt("ServerSize", s.serverSize))
    server.Save();
}

bool MetabaseCreateFolder(const std::string& host, const TFolderSpec& f) {
  TComScope com;
  TObj service = WebService(host);
  TObj server = service ? Server(service, f.site) : TObj();
  if (!server) return false;
  std::string path = MetabaseFolderPath(f.folder);
  TObj dir = server.Open("IIsWebVirtualDir", path);
  // An existing virtual directory is reused, as with sites.
  if (!dir) dir = server.Create("IIsWebVirtualDir", path);
  if (!dir) return false;
  if (!(dir.PutText("Path", f.path) && dir.PutBool("AccessSource", f.source) && dir.PutBool("AccessRead", f.read) &&
        dir.PutBool("AccessWrite", f.write) && dir.PutBool("EnableDirBrowsing", f.browsing) &&
        dir.PutBool("DontLog", !f.logging) && dir.PutBool("ContentIndexed", f.indexing)))
    return false;
  std::string pool = f.pool;
  if (!pool.empty()) {
    TObj pools = service.Open("IISApplicationPools", "AppPools");
    TObj p = pools ? pools.Open("IISApplicationPool", pool) : TObj();
    if (pools && !p) {
      p = pools.Create("IISApplicationPool", pool);
      // A pool that cannot be saved counts as missing. The directory is then written without a
      // pool id instead of failing.
      if (p && !p.Save()) p.Reset();
    }
    if (!p) pool.clear();
  }
  if (!pool.empty() && !dir.PutText("AppPoolId", pool)) return false;
  if (auto mode = AppCreateMode(f.protection)) {
    VARIANT a;
    SetInt(a, *mode);
    // AppCreate2 takes the creation mode derived from the protection level. No mode means that no
    // application is created.
    if (!dir.Call(L"AppCreate2", {a}) || !dir.PutText("AppFriendlyName", f.pool)) return false;
  }
  if (!(dir.PutBool("AccessScript", ExecuteAllowsScripts(f.executeLevel)) &&
        dir.PutBool("AccessExecute", ExecuteAllowsExecutables(f.executeLevel)) &&
        dir.PutBool("EnableDefaultDoc", f.defaultDocOn) && dir.PutText("DefaultDoc", f.defaultDocs)))
    return false;
  bool footer = !f.footer.empty();
  // When there is no footer, it is switched off and the footer text is left unchanged.
  if (!dir.PutBool("EnableDocFooter", footer) || (footer && !dir.PutText("DefaultDocFooter", f.footer))) return false;
  // The directory must be saved before the MIME entries are added, because AddMimeEntries reads
  // MimeMap back from the stored object. Its own failures do not change the true result.
  if (!(dir.PutBool("AuthAnonymous", f.anonymous) && dir.PutBool("AuthNTLM", f.ntlm) &&
        dir.PutBool("AuthBasic", f.basic) && dir.Save()))
    return false;
  AddMimeEntries(dir, f.mime);
  return true;
}

void MetabaseDeleteFolder(const std::string& host, int32_t site, const std::string& folder) {
  TComScope com;
  TObj service = WebService(host);
  TObj server = service ? Server(service, site) : TObj();
  if (server) server.Remove("IIsWebVirtualDir", MetabaseFolderPath(folder));
}

void MetabaseDeleteSite(const std::string& host, int32_t site) {
  TComScope com;
  TObj service = WebService(host);
  if (service) service.Remove("IIsWebServer", Text(site));
}

void MetabaseControlSite(const std::string& host, int32_t site, int32_t action) {
  TComScope com;
  TObj service = WebService(host);
  TObj server = service ? Server(service, site) : TObj();
  TVar status;
  // Reading Status checks that the site object answers before any step runs. Its value is not
  // used.
  if (!server || !server.PropertyGet(L"Status", &status.v)) return;
  for (const std::string& step : ControlSteps(action))
    if (!server.Call(std::wstring(step.begin(), step.end()).c_str())) return;
}

std::string MetabaseAnonymousUser(const std::string& host) {
  TComScope com;
  TObj service = WebService(host);
  TObj server;
  // The lambdas share `service` and `server`: create stores the new site in `server`, and save,
  // read and remove act on it in whatever order the probe calls them.
  return ProbeAnonymousUser({
      .nextFree = [&service] { return NextFree(service); },
      .create =
          [&](int32_t index) {
            server = service.Create("IIsWebServer", Text(index));
            return static_cast<bool>(server);
          },
      .save = [&server] { return server.Save(); },
      .read = [&server]() -> std::optional<std::string> {
        TVar v;
        if (!server.GetValue("AnonymousUserName", &v.v)) return std::nullopt;
        return VariantText(v.v);
      },
      .remove =
          [&](int32_t index) {
            // The local reference to the site is dropped before the site is deleted from the
            // service.
            server.Reset();
            service.Remove("IIsWebServer", Text(index));
          },
  });
}

}  // namespace tarn::iis
