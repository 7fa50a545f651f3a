// Writes one JSON document front to back, for answers with a long series
// (the dashboard's day points for "all": thousands of records) where
// building the whole tree for json::dump would cost more than computing
// the answer. The text is byte for byte what json::dump gives for the same
// tree: members in the order written, integers in decimal, and texts,
// keys and whole subtrees that need any escaping written by json::dump
// itself, so the codec's rules (\u003c, \u003e, \u0026, U+FFFD for bytes
// that are not UTF-8) hold throughout.
//
// The caller opens and closes containers in a proper nesting and gives
// each member one key() before its value; the writer places the commas
// and colons. One writer per text; not for sharing between threads.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace norvane::views {

class JsonWriter {
 public:
  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }

  JsonWriter& key(std::string_view k) {
    separate();
    text(k);
    out_ += ':';
    afterKey_ = true;
    return *this;
  }

  JsonWriter& value(std::int64_t v) {
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return *this;
  }
  JsonWriter& value(std::string_view s) {
    separate();
    text(s);
    return *this;
  }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  // Any value, as json::dump writes it.
  JsonWriter& value(const json::Object& v) {
    separate();
    out_ += json::dump(v);
    return *this;
  }

  // The text written so far; the writer is left empty.
  std::string take() {
    std::string written = std::move(out_);
    out_.clear();
    first_.clear();
    afterKey_ = false;
    return written;
  }

 private:
  JsonWriter& open(char c) {
    separate();
    out_ += c;
    first_.push_back(true);
    return *this;
  }
  JsonWriter& close(char c) {
    out_ += c;
    first_.pop_back();
    return *this;
  }
  // The comma before an element or member, unless it opens its container
  // or is the value just after its key.
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
  // Plain printable ASCII goes out as it is; anything else through the
  // codec, which knows every escape.
  void text(std::string_view s) {
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
        out_ += json::dump(json::Object(std::string(s)));
        return;
      }
    }
    out_ += '"';
    out_ += s;
    out_ += '"';
  }

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace norvane::views
