/*
 * Writes problems out as rows or as a JSON list, where one note may stand earlier than its wording
 * is known. MarkNote fixes that place; what Add receives from then on goes to a spool, and AddNote
 * supplies the note. Rows reach standard output at once until the mark, while the JSON form spools
 * both sides and writes nothing until WriteMember, which must come last.
 */
#include "hosts/report/ProblemList.h"

#include <fmt/format.h>

#include "hosts/core/Names.h"
#include "hosts/report/JsonText.h"

namespace hosts {

std::string ProblemRows::Row(const Problem& p) {
  return fmt::format("{:>10}  {:>8}  {:<14} {}{}\n", p.offset, p.length, p.kind, p.note ? "note: " : "", p.detail);
}

std::string ProblemRows::Header() {
  return fmt::format("{:>10}  {:>8}  {:<14} {}\n", "OFFSET", "LENGTH", "PROBLEM", "DETAIL");
}

void ProblemRows::Print(const Problem& p) {
  if (!m_header) {
    fmt::print("{}", Header());
    m_header = true;
  }
  fmt::print("{}", Row(p));
}

void ProblemRows::Add(const Problem& p) {
  if (m_marked)
    m_after.Append(Row(p));
  else
    Print(p);
}

void ProblemRows::AddNote(const Problem& p) {
  // Print adds the header if the note is the first row.
  Print(p);
  m_after.WriteTo(stdout);
}

nlohmann::ordered_json ProblemJson::Object(const Problem& p) {
  return {{"offset", p.offset}, {"length", p.length}, {"kind", p.kind},
          {"detail", p.detail}, {"flags", p.flags},   {"flag_names", FlagNames(p.flags)},
          {"note", p.note}};
}

std::string ProblemJson::Item(const Problem& p) const { return JsonElement(Object(p), m_indent); }

void ProblemJson::Add(const Problem& p) {
  const std::string sep = m_indent < 0 ? "," : ",\n";
  if (m_marked) {
    m_after.Append(sep + Item(p));  // the note comes before
    ++m_afterCount;
  } else {
    // The first item takes no separator; m_before also tells WriteMember whether the note needs
    // one.
    m_first.Append((m_before ? sep : std::string()) + Item(p));
    ++m_before;
  }
}

void ProblemJson::AddNote(const Problem& p) {
  m_haveNote = true;
  m_note = Item(p);
}

void ProblemJson::WriteMember(std::FILE* out) {
  const bool empty = !m_before && !m_haveNote && !m_afterCount;
  const std::string pad(static_cast<size_t>(m_indent < 0 ? 0 : m_indent), ' ');
  const std::string nl = m_indent < 0 ? "" : "\n";
  std::fputs((pad + (m_indent < 0 ? "\"problems\":[" : "\"problems\": [")).c_str(), out);
  if (empty) {
    // An empty list closes on the same line, as dump writes it.
    std::fputs("]", out);
    return;
  }
  std::fputs(nl.c_str(), out);
  m_first.WriteTo(out);
  if (m_haveNote) std::fputs(((m_before ? (m_indent < 0 ? "," : ",\n") : "") + m_note).c_str(), out);
  m_after.WriteTo(out);
  std::fputs((nl + pad + "]").c_str(), out);
}

}  // namespace hosts
