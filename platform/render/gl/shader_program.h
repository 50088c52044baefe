#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalimba {

// A linked GLSL program of a vertex and a fragment shader. Made, used and destroyed with its
// context current on the calling thread.
class ShaderProgram {
public:
  // Compiles and links; throws RenderError naming `name`, the failing stage and the driver's log.
  ShaderProgram(std::string_view name, std::string_view vertexSource,
                std::string_view fragmentSource);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void use() const;
  // The location of a uniform, -1 when the program has none of that name (or the compiler
  // dropped it as unused). Each name is asked of the driver once; later calls find it in a cache
  // and do not allocate.
  int uniform(const char* name) const;
  unsigned id() const { return program_; }
  const std::string& name() const { return name_; }

private:
  std::string name_;
  unsigned program_ = 0;
  mutable std::vector<std::pair<std::string, int>> uniforms_;
};

} // namespace kalimba
