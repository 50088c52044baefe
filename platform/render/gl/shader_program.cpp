/*
 * Compiles a vertex and a fragment shader, links them into one GL program and looks up its
 * uniforms. The constructor holds each stage in a local Shader, so both are deleted whether
 * linking succeeds or throws. Compile and link failures carry the driver's log, trimmed by the two
 * log helpers, in a RenderError. After construction, program_ is a linked program that use()
 * binds, uniform() queries and the destructor deletes.
 */
#include "platform/render/gl/shader_program.h"

#include <cstring>

#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"

namespace kalimba {
namespace {

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    glGetShaderInfoLog(shader, length, nullptr, log.data());
  // The reported length counts the terminating null, so a log of "bad\n" arrives as five
  // characters and is trimmed to "bad". A log of nothing but nulls and newlines ends up empty and
  // gets the placeholder text.
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
    log.pop_back();
  return log.empty() ? "(the driver gave no log)" : log;
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
    log.pop_back();
  return log.empty() ? "(the driver gave no log)" : log;
}

// A compiled shader, deleted when it goes: once linked, the program keeps what it needs.
struct Shader {
  GLuint id = 0;
  Shader(GLenum stage, std::string_view source, const std::string& programName) {
    const char* stageName = stage == GL_VERTEX_SHADER ? "vertex" : "fragment";
    id = glCreateShader(stage);
    if (id == 0)
      throw RenderError("shader program '" + programName + "': cannot create its " + stageName +
                        " shader");
    // The sources are written for GL 3.3; their version line is the one this GL takes.
    constexpr std::string_view kDesktopHeader = "#version 330 core\n";
    std::string adapted(source);
    // A source that does not begin with exactly this line is compiled unchanged.
    if (adapted.starts_with(kDesktopHeader))
      adapted.replace(0, kDesktopHeader.size(), gl::shaderHeader());
    const char* text = adapted.data();
    const auto length = static_cast<GLint>(adapted.size());
    glShaderSource(id, 1, &text, &length);
    glCompileShader(id);
    GLint compiled = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
      std::string log = shaderLog(id);
      // A constructor that throws never runs its own destructor, so the shader is deleted here,
      // after its log has been read.
      glDeleteShader(id);
      throw RenderError("shader program '" + programName + "': the " + stageName +
                        " shader does not compile: " + log);
    }
  }
  ~Shader() { glDeleteShader(id); }
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
};

} // namespace

ShaderProgram::ShaderProgram(std::string_view name, std::string_view vertexSource,
                             std::string_view fragmentSource)
    : name_(name) {
  // If the fragment stage throws, unwinding still deletes this vertex shader.
  const Shader vertex(GL_VERTEX_SHADER, vertexSource, name_);
  const Shader fragment(GL_FRAGMENT_SHADER, fragmentSource, name_);
  program_ = glCreateProgram();
  if (program_ == 0)
    throw RenderError("shader program '" + name_ + "': cannot create the program");
  glAttachShader(program_, vertex.id);
  glAttachShader(program_, fragment.id);
  glLinkProgram(program_);
  // GL only marks an attached shader for deletion; detaching first lets the Shader destructors
  // free both at once.
  glDetachShader(program_, vertex.id);
  glDetachShader(program_, fragment.id);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::string log = programLog(program_);
    // The destructor does not run when this constructor throws, so the program is deleted by hand,
    // once its log is read.
    glDeleteProgram(program_);
    throw RenderError("shader program '" + name_ + "' does not link: " + log);
  }
}

ShaderProgram::~ShaderProgram() {
  glDeleteProgram(program_);
}

void ShaderProgram::use() const {
  glUseProgram(program_);
}

int ShaderProgram::uniform(const char* name) const {
  // A program has a handful of uniforms: a linear scan beats hashing a fresh string.
  for (const auto& [known, location] : uniforms_)
    if (std::strcmp(known.c_str(), name) == 0)
      return location;
  const int location = glGetUniformLocation(program_, name);
  // A location of -1 is cached too, so a missing uniform is not asked for again.
  uniforms_.emplace_back(name, location);
  return location;
}

} // namespace kalimba
