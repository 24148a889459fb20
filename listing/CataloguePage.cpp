// The catalogue page: the album table, its totals and the overview's charts in one HTML file
// that opens anywhere, also from a mail or a USB stick, and asks nothing of the network: its
// style, script and pictures are inline, and its content policy refuses every request.

#include <ctime>

#include "listing/AlbumTable.h"
#include "listing/LineTexts.h"
#include "listing/Records.h"
#include "platform/CodePage.h"

namespace ploq {
namespace {

// The row's numbers for the script: sorting, filter words and totals read them, so the cells
// keep only what they show. An absent value is an empty attribute.
std::string RowData(const TableRow& row) {
    // The script depends on the empty text for an absent value: it answers year:none with it, and
    // sortBy puts such rows last in both directions. A 0 in its place would count as a real number
    // in filters and sorting.
    const auto number = [](const std::optional<std::int64_t>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    // Joined with single spaces because the script's has() puts a space around both the list and
    // the word it looks for. So "flac mp3" matches format:mp3 but not format:mp. The script
    // lowercases the typed word, not this list, so a name with capitals would never match.
    std::string formats;
    for (const auto& format : row.formats) formats += (formats.empty() ? "" : " ") + format;
    std::string flags;
    // row.flags and kAlbumFlagNames share one index. The names go into the attribute without
    // HtmlText, so a name in that table must hold no quote or ampersand.
    for (std::size_t i = 0; i < kAlbumFlagCount; ++i)
        if (row.flags[i]) flags += (flags.empty() ? "" : " ") + std::string(kAlbumFlagNames[i]);
    // The leading space matters, as the caller writes this straight after "<tr". The attribute
    // names are the script's dataset keys: the duration column sorts by data-ms, the size column
    // by data-bytes. data-vbr tells two empty bit rates apart: with "1" the row matches
    // bitrate:vbr, without it bitrate:none.
    return " data-year=\"" + number(row.year) + "\" data-files=\"" + std::to_string(row.files) +
           "\" data-ms=\"" + std::to_string(row.milliseconds) + "\" data-bytes=\"" +
           std::to_string(row.bytes) + "\" data-bitrate=\"" + number(row.bitRate) + "\" data-vbr=\"" +
           (row.variableRate ? "1" : "") + "\" data-samplerate=\"" + number(row.sampleRate) +
           "\" data-formats=\"" + HtmlText(formats) + "\" data-flags=\"" + flags + "\"";
}

// One chart as a bar per value: label, bar, count; each bar names its filter word, which the
// script puts in the filter box when the bar is clicked.
std::string ChartSvg(const OverviewChart& chart) {
    // Units of the drawing. Labels end 6 before kLabel, where the bars begin. The longest bar ends
    // at 130 + 170 = 300 and its count starts at 304, which leaves 46 of kWidth for the digits.
    constexpr int kLabel = 130, kBarMax = 170, kRow = 20, kWidth = 350;
    // Starts at 1 so that a chart without bars, or with counts of zero only, does not divide by
    // zero below.
    std::int64_t most = 1;
    for (const auto& bar : chart.bars) most = std::max(most, bar.count);
    // One row a bar plus a margin of 2 above and below, the upper one being the first y. Five bars
    // give 104, and the last row ends at 102.
    const int height = static_cast<int>(chart.bars.size()) * kRow + 4;
    std::string out = "<figure><figcaption>" + HtmlText(chart.title) +
                      "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(kWidth) + " " + std::to_string(height) +
                      "\" role=\"img\" aria-label=\"" + HtmlText(chart.title) + "\">\n";
    int y = 2;
    for (const auto& bar : chart.bars) {
        // Multiplied before dividing, as integer division would otherwise turn every bar but the
        // longest into 0. With most = 7, a count of 3 gives 510 / 7 = 72.
        const auto length = static_cast<int>(bar.count * kBarMax / most);
        // The text's y is its baseline, 14 below the top of a bar 16 high, so label and count
        // stand level with the bar.
        const std::string ys = std::to_string(y), text = std::to_string(y + 14);
        // A count above zero gets a bar at least 2 wide: 1 of 1000 computes to length 0 and would
        // vanish. A zero count keeps width 0. The script finds these groups by the class "bar" and
        // copies data-filter into the filter box; the title shows the same words as a tooltip.
        out += "<g class=\"bar\" data-filter=\"" + HtmlText(bar.filter) + "\"><title>" +
               HtmlText(bar.filter) + "</title><text x=\"" + std::to_string(kLabel - 6) + "\" y=\"" + text +
               "\" text-anchor=\"end\">" + HtmlText(bar.label) + "</text><rect x=\"" +
               std::to_string(kLabel) + "\" y=\"" + ys + "\" width=\"" +
               std::to_string(std::max(length, bar.count > 0 ? 2 : 0)) + "\" height=\"16\"/><text x=\"" +
               std::to_string(kLabel + length + 4) + "\" y=\"" + text + "\">" + std::to_string(bar.count) +
               "</text></g>\n";
        y += kRow;
    }
    return out + "</svg></figure>\n";
}

// The last block, for windows up to 700px, is left open on purpose: RecordsHtml adds a rule for
// each column and then the closing brace. The !important on [hidden] is needed because that block
// sets tr to display:block, which would otherwise show the rows the filter has hidden. The arrows
// in the headers follow the aria-sort attribute that sortBy sets.
constexpr std::string_view kStyle = R"(
:root{color-scheme:light dark}
body{font:14px/1.4 system-ui,sans-serif;margin:1em;color:#222;background:#fff}
h1{font-size:1.4em;margin:0 0 .3em}
.meta,#totals{margin:.2em 0}
#totals{font-weight:600}
.charts{display:flex;flex-wrap:wrap;gap:1em;margin:1em 0}
figure{margin:0}figcaption{font-weight:600;font-size:.9em}
svg{max-width:100%;height:auto;font:12px system-ui,sans-serif}
svg rect{fill:#4a7ab5}svg text{fill:#222}
.bar{cursor:pointer}.bar:hover rect,.bar:focus rect{fill:#2b5a94}
#filterbox input{width:min(40em,100%);font:inherit;padding:.2em .4em}
.tablewrap{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee;cursor:pointer;white-space:nowrap;position:sticky;top:0}
th[aria-sort=ascending]::after{content:" \25B2"}th[aria-sort=descending]::after{content:" \25BC"}
.badge{display:inline-block;border-radius:.6em;padding:0 .5em;margin:1px;font-size:.8em;background:#ddd;white-space:nowrap}
.b-untagged,.b-no-audio,.b-unreadable,.b-tags-differ{background:#f6d38a}
[hidden]{display:none!important}
@media (prefers-color-scheme:dark){body{color:#ddd;background:#1e1e1e}th{background:#333}svg text{fill:#ddd}
.badge{background:#444}.b-untagged,.b-no-audio,.b-unreadable,.b-tags-differ{background:#7a5a1a}}
@media (max-width:700px){
table,thead,tbody,tr,td{display:block}thead{position:absolute;left:-9999px}
tr{border:1px solid #bbb;margin:.4em 0;padding:.2em}td{border:none;padding:1px 4px;text-align:left!important}
td:empty{display:none}td::before{font-weight:600}
)";

// Has to follow kStyle: its selectors weigh the same as the ones there, so the later rule wins.
// Placed before, the dark scheme's colours would also go to paper. The table-header-group undoes
// the narrow layout's block display of thead and lets the header repeat on each printed page.
constexpr std::string_view kPrintStyle = R"(
@media print{
body{font-size:9pt;margin:0;color:#000;background:#fff}#filterbox{display:none}
.tablewrap{overflow:visible}th{position:static}thead{display:table-header-group}tr{break-inside:avoid}
.badge{background:none;border:1px solid #000}.charts{break-inside:avoid}
}
)";

// A few lines of plain script: sorting by a click on a header, the filter box (the table's
// filter words), the totals of the rows shown, and a click on a chart's bar. Texts are only
// ever read and set as text, never as markup.
constexpr std::string_view kScript = R"(
(function () {
  var table = document.getElementById('albums'), body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var keys = heads.map(function (h) { return h.getAttribute('data-k'); });
  var numbers = {year: 'year', files: 'files', duration: 'ms', size: 'bytes', bitrate: 'bitrate', samplerate: 'samplerate'};
  var box = document.getElementById('filter'), totals = document.getElementById('totals');
  var point = totals.getAttribute('data-point') || '.';
  var collator = new Intl.Collator(undefined, {sensitivity: 'accent', numeric: false});
  rows.forEach(function (r) {
    r.texts = Array.prototype.map.call(r.cells, function (c) { return c.textContent.toLowerCase(); });
    r.all = r.texts.join('\n');
  });
  function has(list, word) { return (' ' + list + ' ').indexOf(' ' + word + ' ') >= 0; }
  function matches(r, word) {
    var m = /^([a-z]+)(<=|>=|:|<|>|=)(.*)$/i.exec(word), k = m && m[1].toLowerCase(), v = m ? m[3].toLowerCase() : '';
    if (m && (k === 'year' || k === 'files' || k === 'bitrate' || k === 'samplerate')) {
      var x = r.dataset[k], vbr = r.dataset.vbr === '1', range = /^(\d+)\.\.(\d+)$/.exec(v);
      if (m[2] === ':' && v === 'none') return x === '' && !(k === 'bitrate' && vbr);
      if (m[2] === ':' && v === 'vbr' && k === 'bitrate') return x === '' && vbr;
      if (x === '') return false;
      x = +x;
      if (m[2] === ':' && range) return x >= +range[1] && x <= +range[2];
      var n = +v, o = m[2];
      return o === '<' ? x < n : o === '<=' ? x <= n : o === '>' ? x > n : o === '>=' ? x >= n : x === n;
    }
    if (m && m[2] === ':' && k === 'flag') return has(r.dataset.flags, v);
    if (m && m[2] === ':' && k === 'format') return v === 'none' ? r.dataset.formats === '' : has(r.dataset.formats, v);
    if (m && m[2] === ':' && ['artist', 'album', 'genre', 'encoder', 'folder'].indexOf(k) >= 0)
      return r.texts[keys.indexOf(k)].indexOf(v) >= 0;
    return r.all.indexOf(word.toLowerCase()) >= 0;
  }
  function size(bytes) {
    if (bytes < 1024) return plural(bytes, 'byte', 'bytes');
    var units = ['KB', 'MB', 'GB', 'TB', 'PB'], value = bytes / 1024, unit = 0;
    while (value >= 1023.95 && unit + 1 < units.length) { value /= 1024; unit++; }
    return value.toFixed(1).replace('.', point) + ' ' + units[unit];
  }
  function duration(ms) {
    var s = Math.round(ms / 1000), two = function (n) { return (n < 10 ? '0' : '') + n; };
    return Math.floor(s / 3600) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
  }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }
  function filter() {
    var words = (box.value.match(/(?:[^\s"]+|"[^"]*")+/g) || []).map(function (w) { return w.replace(/"/g, ''); });
    var shown = 0, files = 0, ms = 0, bytes = 0;
    rows.forEach(function (r) {
      var ok = words.every(function (w) {
        var not = w.length > 1 && w.charAt(0) === '-';
        return matches(r, not ? w.slice(1) : w) !== not;
      });
      r.hidden = !ok;
      if (ok) { shown++; files += +r.dataset.files; ms += +r.dataset.ms; bytes += +r.dataset.bytes; }
    });
    totals.textContent = (shown === rows.length ? '' : 'shown: ') + plural(shown, 'album', 'albums') + ', ' +
      plural(files, 'file', 'files') + ', ' + duration(ms) + ', ' + size(bytes) +
      (shown === rows.length ? '' : ' (of ' + plural(rows.length, 'album', 'albums') + ')');
  }
  function sortBy(i, descending) {
    var key = numbers[keys[i]];
    var sorted = rows.slice().sort(function (a, b) {
      var d;
      if (key) {
        var x = a.dataset[key], y = b.dataset[key];
        if (x === '' || y === '') d = (x === '') - (y === '');
        else d = x - y;
        if (d !== 0) return x === '' || y === '' ? d : descending ? -d : d;
      }
      d = collator.compare(a.cells[i].textContent, b.cells[i].textContent);
      return descending ? -d : d;
    });
    heads.forEach(function (h, j) { if (j === i) h.setAttribute('aria-sort', descending ? 'descending' : 'ascending'); else h.removeAttribute('aria-sort'); });
    sorted.forEach(function (r) { body.appendChild(r); });
  }
  heads.forEach(function (h, i) {
    h.tabIndex = 0;
    function go() { sortBy(i, h.getAttribute('aria-sort') === 'ascending'); }
    h.addEventListener('click', go);
    h.addEventListener('keydown', function (e) { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); go(); } });
  });
  Array.prototype.forEach.call(document.querySelectorAll('.bar'), function (bar) {
    bar.setAttribute('tabindex', '0');
    function go() { box.value = bar.getAttribute('data-filter'); filter(); box.focus(); }
    bar.addEventListener('click', go);
    bar.addEventListener('keydown', function (e) { if (e.key === 'Enter') go(); });
  });
  document.getElementById('filterbox').hidden = false;
  box.addEventListener('input', filter);
  var start = new URLSearchParams(location.hash.slice(1));
  if (start.has('filter')) box.value = start.get('filter');
  if (start.has('sort')) {
    var s = start.get('sort'), down = s.charAt(0) === '-', i = keys.indexOf(down ? s.slice(1) : s);
    if (i >= 0) sortBy(i, down);
  }
  filter();
})();
)";

}  // namespace

// Local time to the minute. localtime_r fills the caller's own struct rather than a buffer shared
// by the whole process. With a four-digit year the text takes 16 characters and its terminator,
// well within the 32.
std::string RunDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Builds the whole page in memory and returns it; writing it out is the caller's part. The rows
// are made once, and the totals, the charts and the table all come from them, so the three agree.
// With no albums the page still has its header row and an empty tbody, which the script needs to
// find.
std::string RecordsHtml(const std::vector<Album>& albums, const PageSource& source) {
    // Has to hold one row for each album in the same order, because the table below reads
    // albums[r] next to rows[r] for the badges.
    const std::vector<TableRow> rows = TableRows(albums);
    RunTotals totals;
    for (const auto& row : rows) AddToTotals(totals, row);

    // Both 'unsafe-inline' entries are needed, or the browser would ignore the page's own style
    // and script. As inline script may run, text taken from tags or folder names has to pass
    // HtmlText before it joins the page.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Nothing the page holds may reach the network: no image, font, frame or form target.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; form-action 'none'\">\n"
        "<meta name=\"generator\" content=\"Ploqmaker\">\n<title>Album catalogue</title>\n<style>";
    // The rules added next count columns from 1, as nth-child does, so kTableColumns[0] becomes
    // td:nth-child(1). The titles go into CSS strings as they are and must hold no quote or
    // backslash.
    out += kStyle;
    // Narrow windows show each row as a card, each value after its column's name.
    for (std::size_t i = 0; i < kTableColumnCount; ++i)
        out += "td:nth-child(" + std::to_string(i + 1) + ")::before{content:\"" +
               std::string(kTableColumns[i].title) + ": \"}";
    // Closes the narrow-window block that kStyle left open. A rule added before this brace holds
    // only up to 700px.
    out += "\n}";
    // The alignment rules after this apply at every width. They outweigh a plain td rule, which is
    // why the card layout in kStyle marks its left alignment !important.
    out += kPrintStyle;
    // Numbers line up at the right.
    for (std::size_t i = 0; i < kTableColumnCount; ++i)
        if (kTableColumns[i].numeric && static_cast<TableColumn>(i) != TableColumn::year)
            out += "td:nth-child(" + std::to_string(i + 1) + "){text-align:right;white-space:nowrap}";
    out += "</style>\n</head>\n<body>\n<header>\n<h1>Album catalogue</h1>\n<p class=\"meta\">";
    if (!source.date.empty()) out += "Made <time>" + HtmlText(source.date) + "</time>";
    if (!source.folders.empty()) {
        // The capital depends on whether the date came first: "Made ... from A; B", or "From A; B"
        // alone.
        out += source.date.empty() ? "From " : " from ";
        // A folder's name is bytes that need not be UTF-8, while the page declares that it is, so
        // each name is made well-formed before it is escaped.
        for (std::size_t i = 0; i < source.folders.size(); ++i)
            out += (i > 0 ? "; " : "") + std::string("<span class=\"source\">") +
                   HtmlText(WellFormedUtf8(source.folders[i])) + "</span>";
    }
    // data-point hands the script the decimal separator, so that the totals it writes look like
    // the ones written here: with a comma, 1536 bytes become "1,5 KB". The text here is what a
    // reader without script sees; otherwise filter() replaces it on loading.
    out += "</p>\n<p id=\"totals\" data-point=\"" + HtmlText(TextToUtf8(DecimalSeparator())) + "\">" +
           HtmlText(TextToUtf8(RunTotalsText(totals))) + "</p>\n</header>\n";

    // The charts count all rows and stay as they are when the filter changes; the script updates
    // only the rows and the totals.
    out += "<section class=\"charts\" aria-label=\"overview\">\n";
    for (const auto& chart : Overview(rows)) out += ChartSvg(chart);
    out += "</section>\n";

    // Hidden until the script shows it, as it does nothing without one. Words are split at spaces
    // outside quotes, so album:"two words" is one word, and a row must match them all. A row
    // without a bit rate fails bitrate<192, and therefore passes -bitrate<192.
    out +=
        "<p id=\"filterbox\" hidden><label for=\"filter\">Filter: </label><input id=\"filter\" "
        "type=\"search\" "
        "placeholder=\"text, flag:untagged, bitrate&lt;192, year:1970..1979, format:flac\" "
        "title=\"Words that every row shown matches: any text; flag:NAME; format:NAME; artist: album: "
        "genre: encoder: folder: with a text; year, bitrate, samplerate, files with :N, :A..B, &lt;N, "
        "&gt;N, &lt;=N, &gt;=N, :none; bitrate:vbr; -WORD for rows without it\"></p>\n";

    out += "<div class=\"tablewrap\"><table id=\"albums\">\n<thead><tr>";
    // The script reads data-k to learn which column is which. A key listed in its numbers map
    // sorts by the row's data attribute, another by the cell's text. Renaming a key means changing
    // the script too, and breaks links that sort by it.
    for (const auto& column : kTableColumns)
        out += "<th scope=\"col\" data-k=\"" + std::string(column.key) + "\">" + HtmlText(column.title) +
               "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        out += "<tr" + RowData(row) + ">";
        // Each row gets a cell for every column, even an empty one, in the header's order: the
        // style's nth-child rules and the script's cells[i] both go by position.
        for (std::size_t i = 0; i < kTableColumnCount; ++i) {
            const auto column = static_cast<TableColumn>(i);
            if (column == TableColumn::flags) {
                out += "<td>";
                // The class pairs with the .b- rules in kStyle. No space stands between badges, so
                // the cell's text runs the names together; flag:NAME therefore goes by data-flags,
                // not by this text.
                for (const auto& flag : albums[r].flagNames())
                    out += "<span class=\"badge b-" + flag + "\">" + HtmlText(flag) + "</span>";
                out += "</td>";
            } else {
                // An absent value must leave the cell truly empty, without even a space, since the
                // narrow layout hides it through td:empty together with its column name.
                out += "<td>" + HtmlText(row.texts[i]) + "</td>";
            }
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table></div>\n<script>";
    // Stands after the table because it runs at once and looks its elements up by id. It starts
    // from the address's fragment: #filter=flag:untagged&sort=-year fills the box, and the minus
    // makes sortBy(i, true) put the latest year first. filter() runs last and sets the totals.
    // Sorting moves the existing row elements, so hidden rows stay hidden. The script must never
    // contain its own closing tag, which would end it early.
    out += kScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace ploq
