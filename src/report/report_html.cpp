// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/report_html.h"

#include "base/files.h"

namespace velmora {

namespace {

// Text as HTML: the five characters with a meaning escaped, line breaks as <br>.
std::string Html(std::string_view text) {
    // Works byte by byte. UTF-8 sequences pass through unchanged, because none of their bytes are
    // among the escaped characters.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // Turning a line break into <br> is what shows each download mismatch on its own line.
            case '\n':
                out += "<br>";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Styles(PaperSize paper) {
    // The print rules let a printed page repeat the column headings (thead as table-header-group).
    // They also keep rows, group headings, section titles and the signature block from being split
    // across pages.
    std::string css = R"(
body { font-family: "DejaVu Sans", "WenQuanYi Micro Hei", sans-serif; font-size: 10pt;
       color: #000; margin: 1.5em; }
h1 { font-size: 16pt; margin: 0 0 0.2em 0; }
h2 { font-size: 12pt; margin: 1.2em 0 0.4em 0; border-bottom: 1px solid #444; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #999; padding: 2px 5px; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
td.group { background: #f4f4f4; font-weight: bold; }
table.fields td { border: none; padding: 1px 8px 1px 0; }
table.fields td.label { width: 35%; color: #333; }
table.signatures { margin-top: 3em; }
table.signatures td { border: none; width: 50%; padding: 0 1.5em 0 0; }
div.signature { border-bottom: 1px solid #000; height: 3em; }
p.caption { font-size: 8pt; margin: 0.2em 0; }
@media print {
  body { margin: 0; }
  thead { display: table-header-group; }
  tr, td.group { page-break-inside: avoid; }
  h2 { page-break-after: avoid; }
  table.signatures { page-break-inside: avoid; }
}
)";
    // The paper size is added after the shared rules, with the same margins for Letter and A4.
    css += paper == PaperSize::Letter ? "@page { size: letter; margin: 18mm 15mm; }\n"
                                      : "@page { size: A4; margin: 18mm 15mm; }\n";
    return css;
}

}  // namespace

// The default paper for the desktop's locale: Letter where LetterPaperLocale says so, A4
// everywhere else.
PaperSize LocalePaper() {
    return LetterPaperLocale() ? PaperSize::Letter : PaperSize::A4;
}

std::string ReportHtml(const ReportDocument& document, PaperSize paper) {
    // The page's title is the same text ReportFileTitle gives the PDF. The language attribute
    // takes the document's language code.
    std::string h = "<!DOCTYPE html>\n<html lang=\"" + Html(document.language) +
                    "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    Html(ReportFileTitle(document)) + "</title>\n<style>" + Styles(paper) +
                    "</style>\n</head>\n<body>\n";
    h += "<h1>" + Html(document.title) + "</h1>\n";
    for (const ReportSection& section : document.sections) {
        h += "<h2>" + Html(section.title) + "</h2>\n";
        // The label and value table is written only for sections that have fields.
        if (!section.fields.empty()) {
            h += "<table class=\"fields\">\n";
            for (const auto& [label, value] : section.fields)
                h += "<tr><td class=\"label\">" + Html(label) + "</td><td>" + Html(value) +
                     "</td></tr>\n";
            h += "</table>\n";
        }
        for (const std::string& note : section.notes)
            h += "<p>" + Html(note) + "</p>\n";
        // A section without a table ends after its notes.
        if (!section.table) continue;
        const ReportTable& t = *section.table;
        h += "<table>\n<thead><tr>";
        for (const std::string& heading : t.headings)
            h += "<th>" + Html(heading) + "</th>";
        h += "</tr></thead>\n<tbody>\n";
        for (const ReportTableRow& row : t.rows) {
            if (row.groupHeading) {
                // A group heading spans every column, taking the count from the headings. A
                // heading row without cells shows empty.
                h += "<tr><td class=\"group\" colspan=\"" + std::to_string(t.headings.size()) +
                     "\">" + Html(row.cells.empty() ? "" : row.cells[0]) + "</td></tr>\n";
                continue;
            }
            h += "<tr>";
            for (const std::string& cell : row.cells)
                h += "<td>" + Html(cell) + "</td>";
            h += "</tr>\n";
        }
        h += "</tbody>\n</table>\n";
    }
    // One cell per signer, all in a single row, each with a blank line above its caption.
    h += "<table class=\"signatures\"><tr>";
    for (const std::string& signer : document.signers)
        h += "<td><div class=\"signature\"></div><p class=\"caption\">" + Html(signer) + ": " +
             Html(document.signatureCaption) + "</p></td>";
    h += "</tr></table>\n</body>\n</html>\n";
    return h;
}

Status SaveReportHtml(const std::string& path, const ReportDocument& document, PaperSize paper) {
    // Writes the whole page through ReplaceFile, and returns that call's status.
    return ReplaceFile(path, ReportHtml(document, paper));
}

}  // namespace velmora
