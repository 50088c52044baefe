// The only file that sees the JSON library: it is slow to compile.
#include "platform/data/data_document.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <version>

#include "platform/core/float_text.h"
#include "platform/data/data_context.h"
#include "platform/io/input_file.h"

namespace kalimba {

using Json = nlohmann::ordered_json;

struct DataDocument::Json {
  kalimba::Json value;
};

namespace {

// Nodes carry a void pointer so that the header needs no JSON type. It must point at a
// kalimba::Json value, as root() and member() pass it, not at the struct above.
const Json& json(const void* p) {
  return *static_cast<const Json*>(p);
}
Json& json(void* p) {
  return *static_cast<Json*>(p);
}

// An empty field is the root: "type" stays "type", while "fields" and "tabs" give "fields.tabs".
std::string join(const std::string& field, std::string_view member) {
  if (field.empty())
    return std::string(member);
  return field + "." + std::string(member);
}

DataLocation location(const std::string& file, const std::string& object,
                      const std::string& field) {
  return {file, object, field};
}

// Throws a syntax error at a byte offset, counting lines and columns from 1.
[[noreturn]] void failAt(std::string_view text, std::size_t offset, const std::string& file,
                         const std::string& what) {
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  throw DataError(file, line, static_cast<int>(offset - lineStart) + 1, what);
}

// Walks the text outside strings before the library sees it: everything that reads a document
// descends it recursively, so a file nested deeper than anything real is refused here, at its
// first bracket too many. With `numbers`, also finds a number too large for a double, which the
// library reports without a place.
void scan(std::string_view text, const std::string& file, bool numbers) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // A backslash skips the character after it, so an escaped quote does not end the string and
      // brackets in text are not counted. An unclosed string runs to the end and is left for the
      // parser to refuse.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\')
          ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        failAt(text, i, file,
               "nested deeper than " + std::to_string(kMaxJsonDepth) + " arrays and objects");
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (numbers && (c == '-' || (c >= '0' && c <= '9'))) {
      // Takes the longest run of number characters without checking its form; strtod returns
      // infinity on overflow, as for 1e999.
      std::size_t end = i;
      while (end < text.size() &&
             std::string_view("+-.eE0123456789").find(text[end]) != std::string_view::npos)
        ++end;
      const std::string token(text.substr(i, end - i));
      if (std::isinf(std::strtod(token.c_str(), nullptr)))
        failAt(text, i, file, "the number " + token + " is out of range");
      i = end - 1;
    }
  }
}

} // namespace

bool DataNode::isNull() const {
  return json(json_).is_null();
}
bool DataNode::isObject() const {
  return json(json_).is_object();
}
bool DataNode::isArray() const {
  return json(json_).is_array();
}
bool DataNode::isString() const {
  return json(json_).is_string();
}

std::string DataNode::kindName() const {
  const Json& j = json(json_);
  if (j.is_number_float())
    return "the number " + j.dump();
  if (j.is_number())
    return "the integer " + j.dump();
  if (j.is_string())
    return "the string " + j.dump();
  if (j.is_boolean())
    return j.get<bool>() ? "true" : "false";
  if (j.is_array())
    return "an array";
  if (j.is_object())
    return "an object";
  return "null";
}

bool DataNode::asBool() const {
  const Json& j = json(json_);
  if (!j.is_boolean())
    fail("expected true or false, got " + kindName());
  return j.get<bool>();
}

std::int64_t DataNode::asInteger(std::int64_t min, std::int64_t max) const {
  const Json& j = json(json_);
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max))
      fail("the integer " + j.dump() + " is out of range [" + std::to_string(min) + ", " +
           std::to_string(max) + "]");
    return static_cast<std::int64_t>(u);
  }
  // 3.0 is held as a floating number, so it is refused here although whole.
  if (!j.is_number_integer())
    fail("expected an integer, got " + kindName());
  const auto v = j.get<std::int64_t>();
  if (v < min || v > max)
    fail("the integer " + j.dump() + " is out of range [" + std::to_string(min) + ", " +
         std::to_string(max) + "]");
  return v;
}

double DataNode::asNumber() const {
  const Json& j = json(json_);
  // Integers pass too: 3 reads as 3.0, and one beyond 2^53 may be rounded.
  if (!j.is_number())
    fail("expected a number, got " + kindName());
  return j.get<double>();
}

std::string DataNode::asString() const {
  const Json& j = json(json_);
  if (!j.is_string())
    fail("expected a string, got " + kindName());
  return j.get<std::string>();
}

std::size_t DataNode::size() const {
  const Json& j = json(json_);
  if (!j.is_array())
    fail("expected an array, got " + kindName());
  return j.size();
}

DataNode DataNode::operator[](std::size_t i) const {
  // Called for its check, which reports a non-array at this field. The index is not checked, so i
  // must be below size().
  size();
  return DataNode(&json(json_)[i], context_, field_ + "[" + std::to_string(i) + "]");
}

void DataNode::numbers(float* out, std::size_t count) const {
  // isArray() comes first so that a non-array gets this message, with the wanted count, instead of
  // the one from size().
  if (!isArray() || size() != count)
    fail("expected an array of " + std::to_string(count) + " numbers, got " + kindName());
  for (std::size_t i = 0; i < count; ++i) {
    const DataNode element = (*this)[i];
    const double d = element.asNumber();
    // Converting a double beyond the float range is undefined; 1e39 stops here, with its index in
    // the field path. Elements before it are already in out.
    if (std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
      element.fail("the number " + json(element.json_).dump() + " is out of range for a float");
    out[i] = static_cast<float>(d);
  }
}

std::vector<std::string> DataNode::memberNames() const {
  const Json& j = json(json_);
  if (!j.is_object())
    fail("expected an object, got " + kindName());
  std::vector<std::string> names;
  for (const auto& item : j.items())
    names.push_back(item.key());
  return names;
}

bool DataNode::has(std::string_view name) const {
  const Json& j = json(json_);
  // A non-object answers false rather than failing, and a member holding null counts as present.
  return j.is_object() && j.find(name) != j.end();
}

DataNode DataNode::member(std::string_view name) const {
  const Json& j = json(json_);
  if (!j.is_object())
    fail("expected an object, got " + kindName());
  const auto it = j.find(name);
  if (it == j.end())
    fail("missing \"" + std::string(name) + "\"");
  return DataNode(&*it, context_, join(field_, name));
}

void DataNode::onlyMembers(std::initializer_list<std::string_view> known) const {
  for (const auto& name : memberNames()) {
    bool ok = false;
    for (auto k : known)
      ok = ok || k == name;
    // The node is built under the unknown key's name so the message points at the key, not at the
    // object around it.
    if (!ok)
      DataNode(json_, context_, join(field_, name)).fail("unknown key \"" + name + "\"");
  }
}

DataLocation DataNode::where() const {
  return location(context_->file, context_->objectPath(), field_);
}

void DataNode::fail(const std::string& what) const {
  throw DataError(where(), what);
}

DataNode DataNode::at(std::string field) const {
  // The value is the same; just the path in messages restarts, so member("tabs") of at("Tabs")
  // reports "Tabs.tabs".
  return DataNode(json_, context_, std::move(field));
}

void DataOut::setNull() {
  json(json_) = nullptr;
}
void DataOut::setBool(bool value) {
  json(json_) = value;
}
void DataOut::setInteger(std::int64_t value) {
  json(json_) = value;
}

void DataOut::setFloat(float value) {
  if (!std::isfinite(value))
    fail("cannot store the number " + std::to_string(value));
  // The shortest text that reads back as this float, read as a double: the JSON writer then
  // prints those same digits, where a plain widening would print the float's binary tail.
  const std::string text = shortestText(value);
  // 0.1f widened directly would print as 0.10000000149011612; by way of its text it prints as 0.1.
  const double d = std::strtod(text.c_str(), nullptr);
  json(json_) = d;
}

void DataOut::setNumber(double value) {
  // JSON has no form for infinity or NaN, and the library would write null in their place.
  if (!std::isfinite(value))
    fail("cannot store the number " + std::to_string(value));
  json(json_) = value;
}

void DataOut::setString(std::string_view value) {
  json(json_) = std::string(value);
}
void DataOut::setEmptyArray() {
  json(json_) = Json::array();
}
void DataOut::setEmptyObject() {
  json(json_) = Json::object();
}

// A value that is not an array is replaced by an empty one. The returned node points into the
// array's storage, which the next append may move, so finish one element before adding another.
DataOut DataOut::append() {
  Json& j = json(json_);
  if (!j.is_array())
    j = Json::array();
  j.push_back(nullptr);
  return DataOut(&j.back(), context_, field_ + "[" + std::to_string(j.size() - 1) + "]");
}

// ordered_json keeps its members in a vector, so adding a member can move the others: a node from
// an earlier call must not be used after a new name is added. An existing name returns its present
// value.
DataOut DataOut::member(std::string_view name) {
  Json& j = json(json_);
  if (!j.is_object())
    j = Json::object();
  return DataOut(&j[std::string(name)], context_, join(field_, name));
}

void DataOut::numbers(const float* values, std::size_t count) {
  // Even with a count of zero the result is an array, not null.
  setEmptyArray();
  for (std::size_t i = 0; i < count; ++i)
    append().setFloat(values[i]);
}

DataLocation DataOut::where() const {
  return location(context_->file, context_->object, field_);
}

void DataOut::fail(const std::string& what) const {
  throw DataError(where(), what);
}

DataDocument::DataDocument() : json_(std::make_unique<Json>()) {}
// Defined here, where Json is complete, as unique_ptr needs. A move hands over the pointer, so
// nodes into the document stay valid.
DataDocument::~DataDocument() = default;
DataDocument::DataDocument(DataDocument&&) noexcept = default;
DataDocument& DataDocument::operator=(DataDocument&&) noexcept = default;

DataDocument DataDocument::parse(std::string_view text, const std::string& file) {
  scan(text, file, false);
  DataDocument doc;
  try {
    doc.json_->value = kalimba::Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library counts bytes from 1 up to and including the offending one.
    const std::size_t offset = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, text.size());
    std::string what = e.what();
    // Keep the library's own description, without its prefix and position.
    if (const auto pos = what.find(": "); pos != std::string::npos)
      what = what.substr(pos + 2);
    failAt(text, offset, file, "malformed JSON: " + what);
  } catch (const nlohmann::json::out_of_range&) {
    // A number overflowed; find it for its place.
    scan(text, file, true);
    throw DataError({file, "", ""}, "a number is out of range");
  }
  return doc;
}

DataDocument DataDocument::read(const std::string& path, const std::string& name) {
  std::string text;
  try {
    text = readInputFile(path);
  } catch (const InputFileError& e) {
    throw DataError({name, "", ""}, e.what());
  }
  return parse(text, name);
}

// Nodes keep plain pointers to the document's value and to the context, so both must outlive them.
DataNode DataDocument::root(ReadContext& context) const {
  return DataNode(&json_->value, &context, "");
}

DataOut DataDocument::root(WriteContext& context) {
  return DataOut(&json_->value, &context, "");
}

std::string DataDocument::dump() const {
  // Strict about text: a string that is not valid UTF-8 throws rather than being altered. Valid
  // non-ASCII characters are written as they are, not as escapes.
  try {
    return json_->value.dump(2, ' ', false) + "\n";
  } catch (const nlohmann::json::type_error& e) {
    throw DataError({}, std::string("cannot write the data: ") + e.what());
  }
}

std::string DataDocument::dumpOutput() const {
  // Unlike dump(), puts U+FFFD in place of invalid UTF-8, so bad text does not stop the output.
  return json_->value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string DataDocument::dumpLine() const {
  // An indent of -1 means no line breaks; those inside strings are escaped, so the result is one
  // line, without a final newline.
  return json_->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace kalimba
