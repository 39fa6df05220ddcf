// A COM callback object around a C++ function, for the web view's
// completion and event handler interfaces (each has one Invoke method).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace tessel::platform::win32 {

template <typename Interface, typename... Args>
class ComHandler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // One reference, owned by the caller.
  static Interface* make(const IID& iid, Function function) { return new ComHandler(iid, std::move(function)); }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_ ? function_(args...) : S_OK; }

 private:
  ComHandler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  ~ComHandler() = default;

  std::atomic<ULONG> references_{1};
  IID iid_;
  Function function_;
};

// Holds one reference of a COM object and releases it.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopted) : pointer_(adopted) {}
  ComRef(const ComRef& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  // Takes a new reference (for objects handed to a callback).
  static ComRef borrow(T* pointer) {
    if (pointer) pointer->AddRef();
    return ComRef(pointer);
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  T** out() {
    *this = ComRef();
    return &pointer_;
  }

 private:
  T* pointer_ = nullptr;
};

// Text the web view allocated with CoTaskMemAlloc.
class CoText {
 public:
  ~CoText() { CoTaskMemFree(text_); }
  LPWSTR* out() { return &text_; }
  const wchar_t* get() const { return text_ ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace tessel::platform::win32
