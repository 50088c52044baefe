#pragma once

#include <stdexcept>
#include <string>

namespace kalimba {

// Where a value of editor data sits: the file (relative to the content folder where it came from
// there), the path of the scene object and the field. Empty parts are unknown or do not apply.
struct DataLocation {
  std::string file;
  std::string object;
  std::string field;
};

// A content or file error: the message names the file, the object path and the field, and says
// what is wrong, so whoever edits the data can find it.
class DataError : public std::runtime_error {
public:
  DataError(DataLocation where, const std::string& what);
  // A syntax error at a line and column (both from 1).
  DataError(const std::string& file, int line, int column, const std::string& what);

  const DataLocation& where() const { return where_; }
  // What is wrong, without the location.
  const std::string& reason() const { return reason_; }

private:
  DataLocation where_;
  std::string reason_;
};

} // namespace kalimba
