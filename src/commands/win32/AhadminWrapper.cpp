// The IIS 7 interface library (ahadmin_wrapper.dll): twelve stdcall functions
// over the IIS 7 administration COM objects. What each function does to the
// configuration lives in commands/IisSevenConfig; this file adapts the COM
// objects to that model and fills the callers' buffers.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>

#include "commands/IisSevenConfig.h"
#include "common/win32/WideText.h"

namespace {

using tarn::Narrow;

// The administration interfaces, declared in their published vtable order.
struct IAppHostElement;
// The interfaces refer to one another, so each is declared before any of the bodies.
struct IAppHostElementCollection;
struct IAppHostProperty;
struct IAppHostMethodCollection;
struct IAppHostMethod;
struct IAppHostMethodInstance;

// Calls go through vtable slots in declaration order, so removing or reordering a method here
// would call a different method of the COM object.
struct IAppHostWritableAdminManager : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAdminSection(BSTR name, BSTR path, IAppHostElement** section) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMetadata(BSTR type, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMetadata(BSTR type, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConfigManager(IUnknown** manager) = 0;
  virtual HRESULT STDMETHODCALLTYPE CommitChanges() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CommitPath(BSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CommitPath(BSTR path) = 0;
};

struct IAppHostElement : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Collection(IAppHostElementCollection** collection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Properties(IUnknown** properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ChildElements(IUnknown** children) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMetadata(BSTR type, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMetadata(BSTR type, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Schema(IUnknown** schema) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetElementByName(BSTR name, IAppHostElement** element) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyByName(BSTR name, IAppHostProperty** property) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Methods(IAppHostMethodCollection** methods) = 0;
};

struct IAppHostElementCollection : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Count(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IAppHostElement** element) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddElement(IAppHostElement* element, INT position) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteElement(VARIANT index) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNewElement(BSTR name, IAppHostElement** element) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Schema(IUnknown** schema) = 0;
};

struct IAppHostProperty : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
};

struct IAppHostMethodCollection : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Count(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IAppHostMethod** method) = 0;
};

struct IAppHostMethod : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Schema(IUnknown** schema) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IAppHostMethodInstance** instance) = 0;
};

struct IAppHostMethodInstance : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Input(IAppHostElement** input) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Output(IAppHostElement** output) = 0;
  virtual HRESULT STDMETHODCALLTYPE Execute() = 0;
};

// These identifiers are used only by TComConfig, to create the writable administration manager
// in-process.
const CLSID kClsidWritableAdminManager = {0x2b72133b, 0x3f5b, 0x4602, {0x89, 0x52, 0x80, 0x35, 0x46, 0xce, 0x33, 0x44}};
const IID kIidWritableAdminManager = {0xfa7660f6, 0x7b3f, 0x4237, {0xa8, 0xbf, 0xed, 0x0a, 0xd0, 0xdc, 0xbb, 0xd9}};

// Owns one COM reference and releases it when destroyed; copying is forbidden, so one reference is
// never released twice.
template <typename T>
struct TRef {
  T* p = nullptr;
  TRef() = default;
  explicit TRef(T* q) : p(q) {}
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  ~TRef() {
    if (p) p->Release();
  }
  // Hands out the slot for an interface out-parameter; it overwrites without releasing, so it is
  // used only on an empty TRef.
  T** Out() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
  // Gives up ownership without releasing, so the new owner, a TComNode here, takes over the
  // reference.
  T* Take() {
    T* q = p;
    p = nullptr;
    return q;
  }
};

// Converts ANSI text to a BSTR that is freed when the object goes out of scope.
struct TBstr {
  BSTR b;
  explicit TBstr(const std::string& s) {
    // With length -1 the first call also counts the terminating zero, so n - 1 characters are
    // allocated and the second call writes n including the terminator; a failed conversion leaves
    // an empty BSTR.
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    b = SysAllocStringLen(nullptr, n > 0 ? n - 1 : 0);
    if (b && n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, b, n);
  }
  ~TBstr() { SysFreeString(b); }
};

// Adapts one configuration element to the IConfigNode model, owning the element's reference and,
// once first needed, its collection's.
class TComNode : public tarn::iis7::IConfigNode {
 public:
  explicit TComNode(IAppHostElement* e) : e_(e) {}

  std::optional<std::string> Text(const std::string& property) override {
    TRef<IAppHostProperty> p;
    TBstr name(property);
    if (FAILED(e_->GetPropertyByName(name.b, p.Out())) || !p) return std::nullopt;
    VARIANT v, t;
    VariantInit(&v);
    VariantInit(&t);
    if (FAILED(p->get_Value(&v))) return std::nullopt;
    std::optional<std::string> r;
    // VARIANT_ALPHABOOL makes booleans read as the words True and False instead of numbers; a
    // value that cannot become text yields nullopt.
    if (SUCCEEDED(VariantChangeType(&t, &v, VARIANT_ALPHABOOL, VT_BSTR))) r = Narrow(t.bstrVal);
    // Both variants are cleared once the text is taken, freeing the value and its converted copy.
    VariantClear(&v);
    VariantClear(&t);
    return r;
  }
  bool SetText(const std::string& property, const std::string& value) override {
    TRef<IAppHostProperty> p;
    TBstr name(property);
    if (FAILED(e_->GetPropertyByName(name.b, p.Out())) || !p) return false;
    // The text goes in with the property's own type when it converts to it.
    VARIANT old, text, typed;
    VariantInit(&old);
    VariantInit(&text);
    VariantInit(&typed);
    TBstr wide(value);
    text.vt = VT_BSTR;
    // The variant gets its own copy, so VariantClear of text and the destructor of wide each free
    // a different string.
    text.bstrVal = SysAllocString(wide.b);
    HRESULT hr = p->get_Value(&old);
    // The current value supplies only the target type: a string or empty value, or text that does
    // not convert, is stored as text, while "80" goes in as a number for a numeric property.
    bool converted = SUCCEEDED(hr) && old.vt != VT_BSTR && old.vt != VT_EMPTY &&
                     SUCCEEDED(VariantChangeType(&typed, &text, 0, old.vt));
    hr = p->put_Value(converted ? typed : text);
    VariantClear(&old);
    VariantClear(&text);
    VariantClear(&typed);
    return SUCCEEDED(hr);
  }
  bool SetBool(const std::string& property, bool value) override {
    TRef<IAppHostProperty> p;
    TBstr name(property);
    if (FAILED(e_->GetPropertyByName(name.b, p.Out())) || !p) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // The property is set directly as VT_BOOL, without reading its current type.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return SUCCEEDED(p->put_Value(v));
  }
  std::unique_ptr<IConfigNode> Element(const std::string& name) override {
    TRef<IAppHostElement> child;
    TBstr n(name);
    if (FAILED(e_->GetElementByName(n.b, child.Out())) || !child) return nullptr;
    // Take passes the child's reference to the new node, so the local TRef releases nothing.
    return std::make_unique<TComNode>(child.Take());
  }
  size_t Count() override {
    DWORD n = 0;
    // Without a collection, or when the count cannot be read, the element reports 0 items.
    return Collection() && SUCCEEDED(c_->get_Count(&n)) ? n : 0;
  }
  std::unique_ptr<IConfigNode> Item(size_t index) override {
    if (!Collection()) return nullptr;
    VARIANT v;
    VariantInit(&v);
    // The index goes in as a 32-bit integer variant.
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(index);
    TRef<IAppHostElement> item;
    if (FAILED(c_->get_Item(v, item.Out())) || !item) return nullptr;
    return std::make_unique<TComNode>(item.Take());
  }
  std::unique_ptr<IConfigNode> NewItem(const std::string& elementName) override {
    if (!Collection()) return nullptr;
    TRef<IAppHostElement> item;
    TBstr n(elementName);
    // CreateNewElement only creates the element; AddItem is what places it in a collection.
    if (FAILED(c_->CreateNewElement(n.b, item.Out())) || !item) return nullptr;
    return std::make_unique<TComNode>(item.Take());
  }
  bool AddItem(IConfigNode& item) override {
    // item must be a TComNode, because the cast reaches its element directly; the element is added
    // with position -1.
    return Collection() && SUCCEEDED(c_->AddElement(static_cast<TComNode&>(item).e_.p, -1));
  }
  bool RemoveItem(size_t index) override {
    if (!Collection()) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(index);
    return SUCCEEDED(c_->DeleteElement(v));
  }
  bool Run(const std::string& method) override {
    TRef<IAppHostMethodCollection> methods;
    if (FAILED(e_->get_Methods(methods.Out())) || !methods) return false;
    TBstr n(method);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant borrows n's string, so it is not cleared here; n frees it when the method ends.
    v.bstrVal = n.b;
    TRef<IAppHostMethod> m;
    if (FAILED(methods->get_Item(v, m.Out())) || !m) return false;
    TRef<IAppHostMethodInstance> call;
    // Nothing is written to the instance's input before Execute runs it.
    if (FAILED(m->CreateInstance(call.Out())) || !call) return false;
    return SUCCEEDED(call->Execute());
  }

 private:
  // The collection is fetched on first use and kept; a failed fetch leaves c_ empty, and the fetch
  // is tried again next time.
  bool Collection() {
    if (!c_) e_->get_Collection(c_.Out());
    return static_cast<bool>(c_);
  }
  TRef<IAppHostElement> e_;
  TRef<IAppHostElementCollection> c_;
};

class TComConfig : public tarn::iis7::IConfigSystem {
 public:
  TComConfig() {
    // Each TComConfig initializes its own apartment; a failure here or in creation leaves m_
    // empty, so Section returns nullptr and Commit returns false.
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoCreateInstance(kClsidWritableAdminManager, nullptr, CLSCTX_INPROC_SERVER, kIidWritableAdminManager,
                     reinterpret_cast<void**>(m_.Out()));
  }
  ~TComConfig() override {
    // The manager is released before CoUninitialize, so no COM object outlives the apartment.
    if (m_) m_.Take()->Release();
    // Only a successful initialization, including one on an already initialized thread, is
    // balanced by CoUninitialize.
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  std::unique_ptr<tarn::iis7::IConfigNode> Section(const std::string& name, const std::string& path) override {
    if (!m_) return nullptr;
    TRef<IAppHostElement> s;
    // The section name and the configuration path go in as separate BSTRs.
    TBstr n(name), p(path);
    if (FAILED(m_->GetAdminSection(n.b, p.b, s.Out())) || !s) return nullptr;
    return std::make_unique<TComNode>(s.Take());
  }
  // Changes made through the nodes reach the configuration through CommitChanges; without a
  // manager this returns false.
  bool Commit() override { return m_ && SUCCEEDED(m_->CommitChanges()); }

 private:
  HRESULT com_;
  TRef<IAppHostWritableAdminManager> m_;
};

void Fill(char* buf, int size, const std::string& text) {
  // snprintf writes at most size - 1 characters plus a terminator, so "abcdef" in a 4-byte buffer
  // becomes "abc"; a null buffer, or a size of 0 or less, is left untouched.
  if (buf && size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text.c_str());
}

// A null pointer from the caller becomes the empty text.
std::string S(const char* s) { return s ? s : ""; }

}  // namespace

extern "C" {

// Each export builds its own TComConfig, so every call initializes COM, creates a manager and
// tears both down before returning.
__declspec(dllexport) int WINAPI GetIISSiteList(char* buf, int size) {
  TComConfig cfg;
  Fill(buf, size, tarn::iis7::SiteList(cfg));
  // Returns 1 whatever the list holds; the result shows only in the buffer.
  return 1;
}

__declspec(dllexport) int WINAPI GetIISSiteIndex(const char* name, int* index) {
  TComConfig cfg;
  if (index) *index = tarn::iis7::SiteIndex(cfg, S(name));
  return 1;
}

__declspec(dllexport) unsigned char WINAPI GetIISProperty(int site, const char* folder, const char* name, char* buf,
                                                          int size) {
  TComConfig cfg;
  auto v = tarn::iis7::GetProperty(cfg, site, S(folder), S(name));
  // An absent property leaves the empty text in the buffer and returns 0.
  Fill(buf, size, v.value_or(""));
  return v ? 1 : 0;
}

__declspec(dllexport) int WINAPI SetIISProperty(int site, const char* folder, const char* name, const char* value) {
  TComConfig cfg;
  return tarn::iis7::SetProperty(cfg, site, S(folder), S(name), S(value));
}

__declspec(dllexport) int WINAPI CreateIISSite(const char* name, const char* index, const char* address,
                                               const char* hostHeader, const char* port, const char* securePort,
                                               int timeout, unsigned char keepAlive, unsigned char logging,
                                               unsigned char asp, unsigned char exe, unsigned char unlimited,
                                               unsigned char flag13, int maxConnections, int serverSize) {
  tarn::iis7::TSite s;
  s.name = S(name);
  s.indexText = S(index);
  s.address = S(address);
  s.hostHeader = S(hostHeader);
  s.port = S(port);
  s.securePort = S(securePort);
  s.timeout = timeout;
  s.keepAlive = keepAlive;
  s.logging = logging;
  s.asp = asp;
  s.executables = exe;
  s.unlimited = unlimited;
  // flag13 is stored as the site's autoStart flag.
  s.autoStart = flag13;
  s.maxConnections = maxConnections;
  s.serverSize = serverSize;
  TComConfig cfg;
  return tarn::iis7::CreateSite(cfg, s);
}

__declspec(dllexport) int WINAPI CreateIISSiteFolder(const char* folder, int site, const char* path,
                                                     unsigned char source, unsigned char read, unsigned char write,
                                                     unsigned char browsing, unsigned char logging,
                                                     unsigned char indexing, int protection, int executeLevel,
                                                     unsigned char defaultDoc, const char* documents,
                                                     const char* footer, unsigned char anonymous, unsigned char ntlm,
                                                     unsigned char basic, const char* mime, const char* pool) {
  tarn::iis7::TFolder f;
  f.folder = S(folder);
  f.site = site;
  f.path = S(path);
  f.source = source;
  f.read = read;
  f.write = write;
  f.browsing = browsing;
  f.logging = logging;
  f.indexing = indexing;
  f.protection = protection;
  f.executeLevel = executeLevel;
  f.defaultDocOn = defaultDoc;
  f.defaultDocs = S(documents);
  f.footer = S(footer);
  f.anonymous = anonymous;
  f.ntlm = ntlm;
  f.basic = basic;
  f.mime = S(mime);
  f.pool = S(pool);
  TComConfig cfg;
  return tarn::iis7::CreateFolder(cfg, f);
}

__declspec(dllexport) int WINAPI DeleteIISSiteFolder(int site, const char* folder) {
  TComConfig cfg;
  return tarn::iis7::DeleteFolder(cfg, site, S(folder));
}

__declspec(dllexport) int WINAPI DeleteIISSite(int site) {
  TComConfig cfg;
  return tarn::iis7::DeleteSite(cfg, site);
}

__declspec(dllexport) int WINAPI ControlIISSite(int site, int action) {
  TComConfig cfg;
  return tarn::iis7::ControlSite(cfg, site, action);
}

__declspec(dllexport) int WINAPI GetIISAnonUser(char* buf, int size) {
  TComConfig cfg;
  Fill(buf, size, tarn::iis7::AnonymousUser(cfg));
  return 1;
}

__declspec(dllexport) int WINAPI GetIISUniqueAccountID(int* index) {
  TComConfig cfg;
  int32_t id = tarn::iis7::UniqueSiteIndex(cfg);
  // The id is written even when negative; the return value is 1 for zero and above and 0 below
  // zero.
  if (index) *index = id;
  return id >= 0 ? 1 : 0;
}

__declspec(dllexport) int WINAPI GetIISSiteState(int site, int* state) {
  TComConfig cfg;
  int32_t s = tarn::iis7::SiteState(cfg, site);
  if (state) *state = s;
  // The state is written as given, and a negative state returns 0.
  return s >= 0 ? 1 : 0;
}

}  // extern "C"
