// The problems of a check, written out as they are found instead of kept:
// as rows of text, or as the JSON list of a file's object. The note on the
// frames of an unrecognised codec comes in its place, and the problems
// after it wait in a spool until the end of the read words it.
#pragma once

#include <cstdio>
#include <string>

#include "hosts/report/Spool.h"
#include "hosts/report/Summary.h"

namespace hosts {

// Rows on standard output (a header line before the first).
class ProblemRows : public ProblemSink {
 public:
  void Add(const Problem& p) override;
  void MarkNote() override { m_marked = true; }
  void AddNote(const Problem& p) override;
  // A problem's row, with its line end, and the header line above the rows.
  static std::string Row(const Problem& p);
  static std::string Header();

 private:
  void Print(const Problem& p);
  bool m_header = false;
  bool m_marked = false;
  Spool m_after;
};

// The JSON objects of the problems, the members of a list.
class ProblemJson : public ProblemSink {
 public:
  // indent: as the object the list stands in is dumped (-1: one line).
  explicit ProblemJson(int indent) : m_indent(indent) {}
  void Add(const Problem& p) override;
  void MarkNote() override { m_marked = true; }
  void AddNote(const Problem& p) override;
  // Writes the member "problems": [...] (at the indent of the object's
  // members).
  void WriteMember(std::FILE* out);

  static nlohmann::ordered_json Object(const Problem& p);

 private:
  std::string Item(const Problem& p) const;
  int m_indent;
  bool m_marked = false;
  size_t m_before = 0, m_afterCount = 0;
  bool m_haveNote = false;
  std::string m_note;
  Spool m_first, m_after;
};

}  // namespace hosts
