#!/usr/bin/env python3
"""The header scanner of public_types.py on small headers: what it must find (so that an
incomplete type cannot slip past the probes) and what it must leave alone (so that the
probes compile on sound headers)."""

import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import public_types  # noqa: E402


def checks(header):
    """(namespace, name as the probe writes it, how) for every check of `header`."""
    return {("::".join(n or "<anonymous>" for n in namespaces),
             public_types.qualified(namespaces, classes, name), how)
            for namespaces, classes, name, _, how in public_types.scan(header)}


class FindsWhatMayBeIncomplete(unittest.TestCase):
    CASES = [
        ("a forward-declared record that an operation takes",
         """namespace KorDataTypes { struct NoteRec; }
            namespace Korvantis {
            class KORFILEIO_API Io {
             public:
              int Write(int id, KorDataTypes::NoteRec* notes, int count);
            };
            }""",
         {("KorDataTypes", "NoteRec", "declared without a body"),
          ("Korvantis", "KorDataTypes::NoteRec", "parameter type")}),
        ("an unqualified header type of the namespace, by pointer reference",
         """namespace Korvantis {
            struct NoteHeaderRec;
            class Io { public: int GetHeader(int id, NoteHeaderRec*& header); };
            }""",
         {("Korvantis", "NoteHeaderRec", "declared without a body"),
          ("Korvantis", "NoteHeaderRec", "parameter type")}),
        ("a by-value parameter and a const reference",
         """namespace Korvantis {
            void Set(const Options& options, Mode mode, const wchar_t* const text);
            }""",
         {("Korvantis", "Options", "parameter type"), ("Korvantis", "Mode", "parameter type")}),
        ("an elaborated name in a parameter",
         "namespace Korvantis { void Take(struct Opaque* p); }",
         {("Korvantis", "Opaque", "parameter type")}),
        ("a friend, named in the enclosing namespace",
         "namespace Korvantis { class Io { friend class Peer; }; }",
         {("Korvantis", "Peer", "declared without a body")}),
        ("a member alias, reached through its class",
         """namespace Korvantis {
            class Io {
             public:
              using Handle = HandleRec;
              struct Options { int level = 0; };
              int Open(Handle& handle, const Options& options);
            };
            }""",
         {("Korvantis", "Io::Handle", "parameter type"),
          ("Korvantis", "Io::Options", "parameter type")}),
        ("a nested namespace definition, closed by one brace",
         """namespace Korvantis::Text { struct Glyph; }
            namespace Korvantis { void Draw(Shape* s); }""",
         {("Korvantis::Text", "Glyph", "declared without a body"),
          ("Korvantis", "Shape", "parameter type")}),
        ("declarations inside extern \"C\"",
         'extern "C" { struct CHandle; }',
         {("", "CHandle", "declared without a body")}),
    ]

    def test_cases(self):
        for what, header, expected in self.CASES:
            with self.subTest(what):
                self.assertEqual(checks(header), expected)


class LeavesSoundCodeAlone(unittest.TestCase):
    CASES = [
        ("comments and texts",
         """// struct Gone; void F(Missing* m);
            /* class Gone2; */
            namespace Korvantis { inline const char* kText = "struct Gone3;"; }"""),
        ("a definition, a base clause, an export macro and final",
         """namespace Korvantis {
            struct Rec { int a; };
            class KORFILEIO_API Io : public Base { };
            class Leaf final { };
            }"""),
        ("built-in, std:: and lower-case types",
         """namespace Korvantis {
            int Get(int id, uint64& value, std::string& text, wchar_t*& out, void* data);
            int Many(std::vector<std::vector<std::wstring>>& values);
            }"""),
        ("expressions in inline bodies and in static_assert",
         """namespace Korvantis {
            class Io {
             public:
              int Count() { return Scale(Factor * Size) + Other(Rows[1]); }
            };
            static_assert(sizeof(Rec) == 8 && offsetof(Rec, Field) == 4);
            inline constexpr int kBytes = 16 - sizeof(int32_t*);
            }"""),
        ("template parameters, template forward declarations and enums",
         """namespace Korvantis {
            template <class T, typename U> struct Pair;
            template <class T> T Load(const uint8_t* bytes);
            enum class Kind : int;
            enum Mode : uint8_t { A = 1 };
            }"""),
        ("an anonymous namespace",
         "namespace { struct Hidden; void Use(Hidden* h); }"),
    ]

    def test_cases(self):
        for what, header in self.CASES:
            with self.subTest(what):
                found = {c for c in checks(header) if c[0] != "<anonymous>"}
                self.assertEqual(found, set())


class Probes(unittest.TestCase):
    def test_internal_names_are_not_checked(self):
        header = """namespace Korvantis {
                    struct FileRoutes; class KorFileIOState;
                    class Io { public: explicit Io(const FileRoutes& routes);
                               private: friend class KorFileIOState; };
                    }"""
        source, count = public_types.probe("api/KorFileIO.h", header)
        self.assertEqual(count, 0)
        self.assertNotIn("FileRoutes", source)
        self.assertNotIn("KorFileIOState", source)

    def test_internal_names_are_checked_in_other_headers(self):
        source, count = public_types.probe(
            "api/Other.h", "namespace Korvantis { struct FileRoutes; }")
        self.assertEqual(count, 1)
        self.assertIn("sizeof(FileRoutes)", source)

    def test_each_check_names_the_header_and_line(self):
        source, count = public_types.probe(
            "api/Io.h", "namespace Korvantis {\nstruct NoteRec;\n}\n")
        self.assertEqual(count, 1)
        self.assertIn('#include "api/Io.h"\n#include "api/Io.h"\n', source)
        self.assertIn("namespace Korvantis { static_assert(sizeof(NoteRec) > 0, "
                      '"api/Io.h:2: NoteRec (declared without a body) is complete"); }', source)


if __name__ == "__main__":
    unittest.main()
