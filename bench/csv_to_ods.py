#!/usr/bin/env python3
"""Saves a make_csv_herd herd as an OpenDocument spreadsheet for the workbook
benchmark: every field a text cell, the day-first DOB column date cells, as
`workbook_read write` makes the .xlsx. Written with Python's own zipfile and
XML escaping (no office suite needed):
    bench/csv_to_ods.py HERD.csv OUT.ods"""
import csv
import sys
import zipfile
from xml.sax.saxutils import escape

MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet"
MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
""" % MIMETYPE
HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
<office:body><office:spreadsheet><table:table table:name="Herd">
"""
TAIL = "</table:table></office:spreadsheet></office:body></office:document-content>\n"


def iso_date(day_first):
    parts = day_first.split("/")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        return None
    day, month, year = (int(p) for p in parts)
    return "%04d-%02d-%02d" % (year, month, day)


def cell(text, is_date):
    if not text:
        return "<table:table-cell/>"
    date = iso_date(text) if is_date else None
    if date:
        return ('<table:table-cell office:value-type="date" office:date-value="%s"><text:p>%s</text:p>'
                "</table:table-cell>" % (date, escape(text)))
    return ('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(text))


def main(source, destination):
    with open(source, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    dob = rows[0].index("DOB") if rows and "DOB" in rows[0] else -1
    parts = [HEAD]
    for number, row in enumerate(rows):
        cells = "".join(cell(text, number > 0 and i == dob) for i, text in enumerate(row))
        parts.append("<table:table-row>%s</table:table-row>\n" % cells)
    parts.append(TAIL)
    with zipfile.ZipFile(destination, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), MIMETYPE, compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", MANIFEST, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", "".join(parts), compress_type=zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
