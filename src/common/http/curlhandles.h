/*
 * Wraps libcurl's C handles, header lists and returned strings in move-only owners that free what
 * they hold when destroyed. TCurlHandle is a template over the handle type and its free function,
 * and the aliases bind it to easy, share and URL handles. Moving leaves the source null, so each
 * pointer is freed by one owner only.
 */
#pragma once

// Owners for libcurl's C handles: deleted copy, noexcept move.

#include <curl/curl.h>

#include <QByteArray>
#include <utility>

namespace lumora {

template <typename T, auto Free>
class TCurlHandle {
 public:
  TCurlHandle() noexcept = default;
  explicit TCurlHandle(T* handle) noexcept : handle_(handle) {}
  ~TCurlHandle() { reset(); }
  TCurlHandle(TCurlHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TCurlHandle& operator=(TCurlHandle&& other) noexcept {
    // The self-move check keeps the handle from being freed while it is being taken. Otherwise the
    // old handle is freed before the other's is adopted.
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  TCurlHandle(const TCurlHandle&) = delete;
  TCurlHandle& operator=(const TCurlHandle&) = delete;

  T* get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  // With no argument this frees and leaves null, which is how the destructor releases the handle.
  void reset(T* handle = nullptr) noexcept {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }

 private:
  T* handle_ = nullptr;
};

inline void FreeCurlShare(CURLSH* share) noexcept { curl_share_cleanup(share); }

using TCurlEasy = TCurlHandle<CURL, curl_easy_cleanup>;
using TCurlShare = TCurlHandle<CURLSH, FreeCurlShare>;
using TCurlUrl = TCurlHandle<CURLU, curl_url_cleanup>;

// A header list; Append keeps the list intact when curl runs out of memory.
class TCurlSlist {
 public:
  TCurlSlist() noexcept = default;
  ~TCurlSlist() { curl_slist_free_all(list_); }
  TCurlSlist(TCurlSlist&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  TCurlSlist& operator=(TCurlSlist&& other) noexcept {
    if (this != &other) {
      curl_slist_free_all(list_);
      list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
  }
  TCurlSlist(const TCurlSlist&) = delete;
  TCurlSlist& operator=(const TCurlSlist&) = delete;

  // On failure curl_slist_append returns null and leaves the old list untouched. Assigning only on
  // success keeps the headers gathered so far owned and freed.
  bool Append(const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list_, line.constData());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  curl_slist* get() const noexcept { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// curl_url_get hands out strings that the caller frees.
class TCurlString {
 public:
  TCurlString() noexcept = default;
  ~TCurlString() { curl_free(text_); }
  TCurlString(TCurlString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  TCurlString& operator=(TCurlString&& other) noexcept {
    if (this != &other) {
      curl_free(text_);
      text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
  }
  TCurlString(const TCurlString&) = delete;
  TCurlString& operator=(const TCurlString&) = delete;

  // Frees any string held before and hands curl the slot to fill. If the call fails, the slot
  // stays null and bytes() gives an empty array.
  char** out() noexcept {
    curl_free(text_);
    text_ = nullptr;
    return &text_;
  }
  // The QByteArray copies up to the terminating zero, so it stays valid after this owner frees the
  // text.
  QByteArray bytes() const { return text_ == nullptr ? QByteArray() : QByteArray(text_); }

 private:
  char* text_ = nullptr;
};

}  // namespace lumora
