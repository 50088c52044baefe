#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_error.h"

namespace kalimba {

class ReadContext;
class WriteContext;

// A read-only view of one value of a parsed document, with its place for error messages.
// The accessors check the kind of value and throw DataError naming the place when it is wrong.
class DataNode {
public:
  bool isNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isString() const;

  bool asBool() const;
  // An integer number within [min, max].
  std::int64_t asInteger(std::int64_t min, std::int64_t max) const;
  // Any number.
  double asNumber() const;
  std::string asString() const;

  // Arrays: the length, and an element (its place gets "[i]").
  std::size_t size() const;
  DataNode operator[](std::size_t i) const;
  // An array of exactly `count` numbers.
  void numbers(float* out, std::size_t count) const;

  // Objects: the member names in file order, whether one is there, and a member (its place gets
  // ".name", or becomes the field when the place has no field yet).
  std::vector<std::string> memberNames() const;
  bool has(std::string_view name) const;
  DataNode member(std::string_view name) const;
  // Refuses any member not in `known`, naming it: no silent default for a typo.
  void onlyMembers(std::initializer_list<std::string_view> known) const;

  // The place as the error would name it.
  DataLocation where() const;
  [[noreturn]] void fail(const std::string& what) const;

  ReadContext& context() const { return *context_; }
  // The same value seen as a field (or element) at another place; used for the object path.
  DataNode at(std::string field) const;

private:
  friend class DataDocument;
  DataNode(const void* json, ReadContext* context, std::string field)
      : json_(json), context_(context), field_(std::move(field)) {}
  std::string kindName() const;

  const void* json_;
  ReadContext* context_;
  std::string field_;
};

// A value being written. Setting a value replaces what was there; `append` and `member` turn the
// value into an array or an object and return the new element or member.
class DataOut {
public:
  void setNull();
  void setBool(bool value);
  void setInteger(std::int64_t value);
  // Written with the fewest digits that read back as the same float.
  void setFloat(float value);
  void setNumber(double value);
  void setString(std::string_view value);
  void setEmptyArray();
  void setEmptyObject();
  DataOut append();
  DataOut member(std::string_view name);
  void numbers(const float* values, std::size_t count);

  DataLocation where() const;
  [[noreturn]] void fail(const std::string& what) const;
  WriteContext& context() const { return *context_; }
  // The same value named as another field, for messages.
  DataOut at(std::string field) const { return DataOut(json_, context_, std::move(field)); }

private:
  friend class DataDocument;
  DataOut(void* json, WriteContext* context, std::string field)
      : json_(json), context_(context), field_(std::move(field)) {}

  void* json_;
  WriteContext* context_;
  std::string field_;
};

// Arrays and objects nested deeper than this are refused when parsing: reading descends them
// recursively, and no real file comes close.
inline constexpr int kMaxJsonDepth = 512;

// One JSON document of editor data. Keys keep the order they were read or written in, so a file
// saved twice is the same bytes.
class DataDocument {
public:
  DataDocument();
  ~DataDocument();
  DataDocument(DataDocument&&) noexcept;
  DataDocument& operator=(DataDocument&&) noexcept;

  // Parses text; malformed JSON, nesting deeper than kMaxJsonDepth and a number too large for a
  // double throw DataError naming the file, line and column.
  static DataDocument parse(std::string_view text, const std::string& file);
  // Reads and parses a file; `name` is how errors call it.
  static DataDocument read(const std::string& path, const std::string& name);

  DataNode root(ReadContext& context) const;
  DataOut root(WriteContext& context);

  // Two-space indented JSON ending in a line break. A string that is not UTF-8 throws
  // DataError: an editor file is never saved with text that would read back as other text.
  std::string dump() const;
  // The same for another program to read (a command's --json output): control characters and
  // quotes are escaped, and bytes that are not UTF-8 become U+FFFD instead of failing the run.
  std::string dumpOutput() const;
  // As dumpOutput, on a single line without a line break (a line of a JSON-lines file).
  std::string dumpLine() const;

private:
  struct Json;
  std::unique_ptr<Json> json_;
};

} // namespace kalimba
