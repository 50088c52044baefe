/*
 * Converts between scene objects and the text paths that refer to them. `of` climbs from the
 * target to its topmost ancestor and writes the names back down; `resolve` parses a path and walks
 * down from the roots, narrowing one list of siblings per segment. Both build those lists through
 * `live` and `childrenOf`, in sibling order and without destroyed objects, so an index written by
 * one counts the same objects as an index read by the other. That holds only while same-named
 * siblings keep their order.
 */
#include "platform/data/object_path.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/scene/scene_object.h"

namespace kalimba {

namespace {

std::vector<SceneObject*> childrenOf(const SceneObject& o) {
  std::vector<SceneObject*> out;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (!o.child(i)->isDestroyed())
      out.push_back(o.child(i));
  return out;
}

std::vector<SceneObject*> live(std::span<SceneObject* const> objects) {
  std::vector<SceneObject*> out;
  for (SceneObject* o : objects)
    if (o && !o->isDestroyed())
      out.push_back(o);
  return out;
}

} // namespace

std::string ObjectPath::segment(std::string_view name, std::optional<std::size_t> index) {
  std::string out;
  for (char c : name) {
    if (c == '/' || c == '[' || c == '\\')
      out += '\\';
    out += c;
  }
  if (index) {
    out += '[';
    out += std::to_string(*index);
    out += ']';
  }
  return out;
}

// `before` ends as the number of same-named siblings ahead of `o`. For siblings Lamp, Door, Lamp
// the last gives before = 1, total = 2 and so 1, while Door gives total = 1 and no index.
std::optional<std::size_t> ObjectPath::duplicateIndex(const SceneObject& o,
                                                      std::span<SceneObject* const> siblings) {
  std::size_t before = 0, total = 0;
  for (SceneObject* s : siblings) {
    if (s->name() != o.name())
      continue;
    if (s == &o)
      before = total;
    ++total;
  }
  if (total < 2)
    return std::nullopt;
  return before;
}

std::optional<std::string> ObjectPath::of(const SceneObject& target,
                                          std::span<SceneObject* const> roots) {
  std::vector<const SceneObject*> chain;
  for (const SceneObject* o = &target; o; o = o->parent())
    chain.push_back(o);
  const SceneObject* top = chain.back();
  // `top` has no parent, so an object in `roots` that has one itself is never matched here.
  if (std::find(roots.begin(), roots.end(), top) == roots.end())
    return std::nullopt;
  std::string path;
  std::vector<SceneObject*> siblings = live(roots);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty())
      path += '/';
    path += segment((*it)->name(), duplicateIndex(**it, siblings));
    // The object just written supplies the siblings for the next name down.
    siblings = childrenOf(**it);
  }
  return path;
}

std::vector<ObjectPath::Segment> ObjectPath::parse(std::string_view path) {
  std::vector<Segment> out;
  if (path.empty())
    throw std::invalid_argument("empty object path");
  Segment current;
  bool ended = false; // an index closed the segment; only '/' may follow
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      if (current.name.empty() && !current.index)
        throw std::invalid_argument("empty name in object path '" + std::string(path) + "'");
      out.push_back(std::move(current));
      // A moved-from optional still holds a value, so without this reset an index would carry over
      // into the next segment.
      current = {};
      ended = false;
    } else if (ended) {
      throw std::invalid_argument("text after an index in object path '" + std::string(path) + "'");
    } else if (c == '\\') {
      if (i + 1 == path.size())
        throw std::invalid_argument("object path '" + std::string(path) + "' ends in '\\'");
      // The character after the backslash is taken literally, whichever it is: "a\/b" is the
      // single name "a/b".
      current.name += path[++i];
    } else if (c == '[') {
      const auto close = path.find(']', i);
      std::size_t index = 0;
      const char* first = path.data() + i + 1;
      // Without a ']' the range is left empty, and the check below throws before `close` is used
      // as a position.
      const char* last = close == std::string_view::npos ? first : path.data() + close;
      const auto r = std::from_chars(first, last, index);
      if (close == std::string_view::npos || first == last || r.ptr != last)
        throw std::invalid_argument("bad index in object path '" + std::string(path) + "'");
      current.index = index;
      i = close;
      ended = true;
    } else {
      current.name += c;
    }
  }
  // The last segment has no '/' after it, so it is checked and stored here; "a/" arrives with an
  // empty name and throws.
  if (current.name.empty() && !current.index)
    throw std::invalid_argument("empty name in object path '" + std::string(path) + "'");
  out.push_back(std::move(current));
  return out;
}

SceneObject* ObjectPath::resolve(std::string_view path, std::span<SceneObject* const> roots,
                                 std::string& why) {
  std::vector<Segment> segments;
  try {
    segments = parse(path);
  } catch (const std::invalid_argument& e) {
    why = e.what();
    return nullptr;
  }
  std::vector<SceneObject*> candidates = live(roots);
  SceneObject* found = nullptr;
  std::string walked;
  for (const auto& s : segments) {
    std::vector<SceneObject*> named;
    for (SceneObject* c : candidates)
      if (c->name() == s.name)
        named.push_back(c);
    if (!walked.empty())
      walked += '/';
    walked += segment(s.name, s.index);
    if (!s.index && named.size() > 1) {
      why = "'" + walked + "' is ambiguous: " + std::to_string(named.size()) +
            " siblings share the name; add an index";
      return nullptr;
    }
    // Several matches without an index were refused above, so 0 means the only match or lies past
    // the end of an empty list.
    const std::size_t index = s.index.value_or(0);
    if (index >= named.size()) {
      why = "no object '" + walked + "'";
      return nullptr;
    }
    found = named[index];
    candidates = childrenOf(*found);
  }
  return found;
}

} // namespace kalimba
