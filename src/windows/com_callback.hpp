#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

#include "webview2_iids.hpp"

namespace quillet::win32 {

template <class Interface, class Method>
class Callback;

// A COM object that implements one of WebView2's handler interfaces (one Invoke method) with a
// function, as the page host hands them to the web view. mingw-w64 has no WRL Callback.
template <class Interface, class... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
 public:
  explicit Callback(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, iid_of<Interface>())) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  ~Callback() = default;

  std::atomic<ULONG> references_ = 1;
  std::function<HRESULT(Args...)> invoke_;
};

// The handler `Interface` that runs `invoke` with the arguments of its Invoke method.
template <class Interface, class Function>
Microsoft::WRL::ComPtr<Interface> callback(Function&& invoke) {
  Microsoft::WRL::ComPtr<Interface> handler;
  handler.Attach(new Callback<Interface, decltype(&Interface::Invoke)>(std::forward<Function>(invoke)));
  return handler;
}

}  // namespace quillet::win32
