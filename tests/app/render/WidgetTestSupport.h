#pragma once
// Helpers for the display-widget tests on the recording primitives.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RecordingPrimitives.h"

namespace WidgetTest {

using Kind = DrawCall::Kind;

inline std::vector<std::wstring> Strings(std::initializer_list<const wchar_t*> texts) {
  std::vector<std::wstring> out;
  for (const wchar_t* t : texts) out.emplace_back(t);
  return out;
}

/// The calls of one kind at one depth.
inline std::vector<DrawCall> CallsAt(const RecordingPrimitives& gl, Kind kind, int depth) {
  std::vector<DrawCall> out;
  for (const DrawCall& c : gl.Calls())
    if (c.kind == kind && c.depth == depth) out.push_back(c);
  return out;
}

/// The first text call with this string, or null.
inline const DrawCall* FindText(const RecordingPrimitives& gl, const std::wstring& text) {
  for (const DrawCall& c : gl.Calls())
    if (c.kind == Kind::Text && c.text == text) return &c;
  return nullptr;
}

/// A test-name suffix from a case's `name` field, blanks turned into underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string n = param.param.name;
  for (char& ch : n)
    if (ch == ' ' || ch == '-' || ch == ',') ch = '_';
  return n;
}

}  // namespace WidgetTest
