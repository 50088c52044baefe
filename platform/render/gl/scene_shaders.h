#pragma once

// GLSL 3.30 core sources of the scene renderer. Private to platform/render/gl/.
namespace kalimba::shaders {

// The scene: lit by a key light from the upper left in front (the same direction the tine
// shadows are cast along), a cool fill from the right and a sky/floor ambient. Writes the
// colour and the object id of every fragment.
inline constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in uint aShading;
layout(location = 5) in uint aId;
uniform mat4 uViewProjection;
uniform vec3 uEye;
out vec3 vPosition;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vDiffuse;
out float vSpecular;
out vec3 vHalf;
flat out uint vShading;
flat out uint vId;
const vec3 kTowardKey = normalize(vec3(-0.35, 0.55, -0.76));
const vec3 kTowardFill = normalize(vec3(0.7, 0.1, -0.7));
void main() {
  vPosition = aPosition;
  vNormal = aNormal;
  vUv = aUv;
  vColor = aColor;
  vShading = aShading;
  vId = aId;
  // Lit per vertex, which a software rasteriser pays for once per corner instead of once per
  // pixel; only metal's tight highlight is per pixel (from the normal and this half vector).
  vec3 n = normalize(aNormal);
  vec3 toEye = normalize(uEye - aPosition);
  if (dot(n, toEye) < 0.0) n = -n;
  float key = max(dot(n, kTowardKey), 0.0);
  float fill = max(dot(n, kTowardFill), 0.0);
  vec3 ambient = mix(vec3(0.16, 0.14, 0.13), vec3(0.32, 0.33, 0.36), 0.5 + 0.5 * n.y);
  float keyShare = aShading == 1u ? 0.85 : 0.8;
  vDiffuse = ambient + keyShare * key + 0.2 * fill;
  vec3 h = normalize(kTowardKey + toEye);
  vHalf = h;
  vSpecular = pow(max(dot(n, h), 0.0), aShading == 1u ? 24.0 : 20.0);
  if (aShading == 2u) {
    // Metal: a dark diffuse and the room reflected, brighter where the reflection looks up.
    vec3 r = reflect(-toEye, n);
    float sky = smoothstep(-0.2, 0.8, r.y);
    vec3 env = mix(vec3(0.12, 0.11, 0.1), vec3(0.55, 0.57, 0.6), sky);
    vDiffuse = aColor.rgb * (0.35 * ambient + 0.35 * key + 0.1 * fill + env * 0.55);
  }
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Without its version line: the renderer puts "#version 330 core" and "#define SHADING n" first,
// n a Shading to make a program for that shading alone, or -1 for one that reads it per vertex.
inline constexpr const char* kSceneFragment = R"(
in vec3 vPosition;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vDiffuse;
in float vSpecular;
in vec3 vHalf;
flat in uint vShading;
flat in uint vId;
uniform vec3 uEye;
layout(location = 0) out vec4 oColor;
layout(location = 1) out uint oId;
const vec3 kTowardKey = normalize(vec3(-0.35, 0.55, -0.76));
const vec3 kTowardFill = normalize(vec3(0.7, 0.1, -0.7));

uniform sampler2D uGrain;

// The grain runs along y; the texture holds one tile of it (see woodGrain in scene_renderer.cpp),
// 64 world units across and 256 along.
vec3 wood(vec3 base, vec2 p) {
  return base * texture(uGrain, vec2(p.x / 64.0, p.y / 256.0)).r;
}

void main() {
  vec3 base = vColor.rgb;
  vec3 color;
  float alpha = vColor.a;
#if SHADING >= 0
  const uint shading = uint(SHADING);
#else
  uint shading = vShading;
#endif
  if (shading == 1u) {
    color = wood(base, vPosition.xy) * vDiffuse + vec3(0.05) * vSpecular;
  } else if (shading == 2u) {
    // The highlight: (n.h)^64 by squaring, far cheaper than pow() in a software rasteriser.
    float s = max(dot(normalize(vNormal), vHalf), 0.0);
    s *= s; s *= s; s *= s; s *= s; s *= s; s *= s;
    color = vDiffuse + vec3(1.2) * s;
  } else if (shading == 3u) {
    float across = 1.0 - smoothstep(0.1, 0.5, abs(vUv.x - 0.5));
    float along = smoothstep(0.0, 0.08, vUv.y) * (1.0 - smoothstep(0.9, 1.0, vUv.y));
    color = vec3(0.0);
    alpha = vColor.a * across * along;
  } else if (shading == 4u) {
    color = base * vDiffuse + vec3(0.25) * vSpecular;
  } else {
    color = base;
  }
  oColor = vec4(min(color, vec3(1.0)), alpha);
  oId = vId;
}
)";

// The UI, and the scene's text, in screen pixels: flat colour (mode 0), a sprite sheet's cell
// (1, RGBA) or text coverage from the glyph atlas (2), each times the vertex colour.
inline constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPixel;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vMode = int(aMode + 0.5);
  gl_Position = vec4(aPixel / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uAtlas;
uniform sampler2D uImage;
layout(location = 0) out vec4 oColor;
layout(location = 1) out uint oId;
void main() {
  vec4 c = vColor;
  if (vMode == 1) c *= texture(uImage, vUv);
  else if (vMode == 2) c.a *= texture(uAtlas, vUv).r;
  oColor = c;
  oId = 0u;
}
)";

// Immediate-mode lines: one colour per batch, through the camera or the 0-to-1 projection.
inline constexpr const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMatrix;
void main() {
  gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kLineFragment = R"(#version 330 core
uniform vec4 uColor;
uniform uint uId;
layout(location = 0) out vec4 oColor;
layout(location = 1) out uint oId;
void main() {
  oColor = uColor;
  oId = uId;
}
)";

} // namespace kalimba::shaders
