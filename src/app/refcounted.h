#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace lumora {

class TMyApplication;

// Objects handed between threads or carried by notifications. The creator holds the first
// reference; whoever receives one releases it. Counting is atomic, so references may be
// taken and dropped on any thread.
class TRefCountedObject {
 public:
  TRefCountedObject() noexcept;
  TRefCountedObject(const TRefCountedObject&) = delete;
  TRefCountedObject& operator=(const TRefCountedObject&) = delete;
  virtual ~TRefCountedObject();

  std::int32_t RefCount() const noexcept { return refCount_.load(std::memory_order_acquire); }

 private:
  friend std::int32_t AddRef(TRefCountedObject* object) noexcept;
  friend std::int32_t Release(TRefCountedObject* object) noexcept;
  std::atomic<std::int32_t> refCount_{1};
};

// Adds one reference; returns the new count, 0 for none.
std::int32_t AddRef(TRefCountedObject* object) noexcept;
// Drops one reference and frees the object when it was the last; returns the new count,
// 0 for none. Releasing a freed object is a programming error.
std::int32_t Release(TRefCountedObject* object) noexcept;

// Frees list members of either kind: reference-counted objects lose one reference, other
// objects are deleted.
template <class T>
void FreeRef(T* object) noexcept {
  if constexpr (std::is_base_of_v<TRefCountedObject, T>) {
    Release(object);
  } else {
    delete object;
  }
}

// Reference-counted objects that exist right now; the leak report at exit uses it.
std::int64_t LiveRefCountedObjects() noexcept;

// Holds one reference and drops it when it goes out of scope.
template <class T>
class TRefPtr {
 public:
  TRefPtr() noexcept = default;
  // Takes over a reference the caller already holds.
  static TRefPtr Adopt(T* object) noexcept { return TRefPtr(object); }
  // Adds a reference of its own.
  static TRefPtr Share(T* object) noexcept {
    AddRef(object);
    return TRefPtr(object);
  }
  TRefPtr(const TRefPtr&) = delete;
  TRefPtr& operator=(const TRefPtr&) = delete;
  TRefPtr(TRefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TRefPtr& operator=(TRefPtr&& other) noexcept {
    if (this != &other) {
      Release(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~TRefPtr() { Release(object_); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference on to a receiver that releases it.
  T* Detach() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit TRefPtr(T* object) noexcept : object_(object) {}
  T* object_ = nullptr;
};

// A task to run on the main thread (TMyApplication::RunOnMainThread).
class TRunnable : public TRefCountedObject {
 public:
  virtual void Run(TMyApplication& app) = 0;
};

// A text carried by a notification, e.g. the item id of mmtAskIssueItem.
class TUnicodeStringParam : public TRefCountedObject {
 public:
  explicit TUnicodeStringParam(QString value = {}) : Value(std::move(value)) {}
  QString Value;
};

}  // namespace lumora
