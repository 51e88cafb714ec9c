#!/usr/bin/env python3
"""Workbook fixtures and an independent reader for the data-source tests.

  write-xlsx OUT SPEC      an .xlsx made by openpyxl from the JSON file SPEC:
                           {"sheets": [{"name": .., "rows": [[..]], "cells": [[row, col, value]],
                                        "chart": false}]}; rows and columns from 1 in "cells";
                           a value {"date": "2024-03-05"}, {"datetime": ISO}, {"time": "08:15:00"} or
                           {"number": 2.5, "format": "0.00"} gives that value and number format
  write-parts OUT SPEC     a zip package of the given parts: {"part name": "text"}
  zip-bomb OUT MEGABYTES   a package whose sheet inflates to that many megabytes of blanks
  shared-string OUT CELLS CHARACTERS
                           a package whose one sheet "S" has CELLS cells, ten to a row, each naming
                           the one shared string, of CHARACTERS letters
  empty-cells OUT MILLIONS a package whose one sheet "S" holds MILLIONS million empty cells ("<c/>"),
                           packed no tighter than text is
  rich-text OUT ROWS       a package whose one sheet "S" holds ROWS rows of 100 inline rich-text cells
                           (no references), each of ten runs of one letter, the letters at random;
                           prints the texts of its first and its last cell
  many-styles OUT COUNT    a package of one small sheet whose styles part holds COUNT number formats and
                           COUNT cell styles, each naming one of them
  write-xlsx-rows OUT ROWS a header and ROWS rows of ten columns (five texts, five numbers),
                           made by openpyxl in write-only mode; the same rows as bench_rows gives
  time-openpyxl FILE       reads every cell of every sheet with openpyxl in read-only mode and
                           prints the seconds it took and the rows it saw
  read-xlrd FILE           the sheets of an .xls as xlrd reads them, as JSON: [{"name": .., "rows": n,
                           "columns": n, "cells": [[row, col, value]]}], cells that are not empty,
                           numbers as numbers, texts as texts
"""
import json
import sys
import zipfile


def put(sheet, row, col, value):
    import datetime
    number_format = None
    if isinstance(value, dict):
        if "date" in value:
            value = datetime.date.fromisoformat(value["date"])
        elif "datetime" in value:
            value = datetime.datetime.fromisoformat(value["datetime"])
        elif "time" in value:
            value = datetime.time.fromisoformat(value["time"])
        else:
            number_format = value.get("format")
            value = value["number"]
    if value is None:
        return
    cell = sheet.cell(row=row, column=col, value=value)
    if number_format:
        cell.number_format = number_format


def write_xlsx(out, spec_path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    book = openpyxl.Workbook()
    book.remove(book.active)
    first_data = None
    for sheet_spec in spec["sheets"]:
        if sheet_spec.get("chart"):
            chart_sheet = book.create_chartsheet(sheet_spec["name"])
            chart = BarChart()
            if first_data is not None:
                chart.add_data(Reference(first_data, min_col=1, min_row=1, max_row=2))
            chart_sheet.add_chart(chart)
            continue
        sheet = book.create_sheet(sheet_spec["name"])
        if first_data is None:
            first_data = sheet
        for r, row in enumerate(sheet_spec.get("rows", []), start=1):
            for c, value in enumerate(row, start=1):
                put(sheet, r, c, value)
        for row, col, value in sheet_spec.get("cells", []):
            put(sheet, row, col, value)
    book.save(out)


def write_parts(out, spec_path):
    with open(spec_path, encoding="utf-8") as f:
        parts = json.load(f)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text.encode("utf-8"))


def zip_bomb(out, megabytes):
    header = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/'
              'spreadsheetml/2006/main"><sheetData>')
    parts = {
        "[Content_Types].xml": "<Types/>",
        "_rels/.rels": '<Relationships><Relationship Id="r1" Type="http://x/officeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": '<workbook xmlns:r="r"><sheets><sheet name="Bomb" sheetId="1" r:id="s1"/>'
                           '</sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<Relationships><Relationship Id="s1" Type="http://x/worksheet" '
                                      'Target="worksheets/sheet1.xml"/></Relationships>',
    }
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text)
        with archive.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(header.encode())
            block = b" " * (1 << 20)
            for _ in range(int(megabytes)):
                sheet.write(block)
            sheet.write(b"</sheetData></worksheet>")


def shared_string(out, cells, characters):
    import random
    # Letters at random, as text packs (bytes mapped onto a to z); a long string
    # goes on with one letter after its first hundredth, packing no tighter than
    # a reader lets text inflate.
    letters = bytes(ord("a") + i % 26 for i in range(256))
    characters = int(characters)
    varied = min(characters, max(characters // 100, 100000))
    text = random.Random(7).randbytes(varied).translate(letters).decode() + "x" * (characters - varied)
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    relation = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    rows = []
    cells = int(cells)
    for r in range((cells + 9) // 10):
        row = "".join('<c r="%s%d" t="s"><v>0</v></c>' % ("ABCDEFGHIJ"[c], r + 1)
                      for c in range(min(10, cells - 10 * r)))
        rows.append('<row r="%d">%s</row>' % (r + 1, row))
    parts = {
        "_rels/.rels": '<Relationships><Relationship Id="r1" Type="%sofficeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>' % relation,
        "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="s1"/>'
                           '</sheets></workbook>' % (main, relation[:-1]),
        "xl/_rels/workbook.xml.rels": '<Relationships><Relationship Id="s1" Type="%sworksheet" '
                                      'Target="worksheets/sheet1.xml"/><Relationship Id="s2" '
                                      'Type="%ssharedStrings" Target="sharedStrings.xml"/></Relationships>'
                                      % (relation, relation),
        "xl/sharedStrings.xml": '<sst xmlns="%s" count="%d" uniqueCount="1"><si><t>%s</t></si></sst>'
                                % (main, cells, text),
        "xl/worksheets/sheet1.xml": '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                                    % (main, "".join(rows)),
    }
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, part in parts.items():
            archive.writestr(name, part)


def one_sheet_parts(sheet, styles=None):
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    relation = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    links = '<Relationship Id="s1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>' % relation
    if styles is not None:
        links += '<Relationship Id="s2" Type="%sstyles" Target="styles.xml"/>' % relation
    parts = {
        "_rels/.rels": '<Relationships><Relationship Id="r1" Type="%sofficeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>' % relation,
        "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="s1"/>'
                           '</sheets></workbook>' % (main, relation[:-1]),
        "xl/_rels/workbook.xml.rels": "<Relationships>%s</Relationships>" % links,
    }
    if sheet is not None:
        parts["xl/worksheets/sheet1.xml"] = '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (main, sheet)
    if styles is not None:
        parts["xl/styles.xml"] = '<styleSheet xmlns="%s">%s</styleSheet>' % (main, styles)
    return parts


def empty_cells(out, millions):
    import random
    noise = random.Random(3)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, part in one_sheet_parts(None).items():
            archive.writestr(name, part)
        with archive.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            # Letters no packer can squeeze much keep the part within what text inflates to.
            sheet.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><!--')
            sheet.write(bytes(noise.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(int(millions) * 25000)))
            sheet.write(b"--><sheetData>")
            row = b"<row>" + b"<c/>" * 10000 + b"</row>"
            for _ in range(int(millions) * 100):
                sheet.write(row)
            sheet.write(b"</sheetData></worksheet>")


def rich_text(out, rows):
    import random
    noise = random.Random(11)
    letters = bytes(ord("a") + i % 26 for i in range(256))
    runs = {c: b"<r><t>%c</t></r>" % c for c in letters}
    first = last = b""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, part in one_sheet_parts(None).items():
            archive.writestr(name, part)
        with archive.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            for r in range(int(rows)):
                text = noise.randbytes(1000).translate(letters)
                cells = [b'<c t="inlineStr"><is>' + b"".join(runs[c] for c in text[10 * i:10 * i + 10]) +
                         b"</is></c>" for i in range(100)]
                sheet.write(b"<row>" + b"".join(cells) + b"</row>")
                first = first or text[:10]
                last = text[-10:]
            sheet.write(b"</sheetData></worksheet>")
    print(first.decode(), last.decode())


def many_styles(out, count):
    count = int(count)
    formats = "".join('<numFmt numFmtId="%d" formatCode="0.0"/>' % (164 + i) for i in range(count))
    styles = "".join('<xf numFmtId="%d"/>' % (164 + i) for i in range(count))
    parts = one_sheet_parts('<row r="1"><c r="A1" s="%d"><v>0.25</v></c></row>' % (count - 1),
                            "<numFmts>%s</numFmts><cellXfs>%s</cellXfs>" % (formats, styles))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, part in parts.items():
            archive.writestr(name, part)


def bench_rows(count):
    yield ["Name", "E-mail", "City", "Company", "Note", "Age", "Sum", "Code", "Rate", "Count"]
    cities = ["Москва", "Kazan", "Тверь", "Omsk"]
    for i in range(count):
        yield ["Имя %d" % i, "user%d@example.com" % i, cities[i % 4], "Company %d" % (i % 97),
               "note" if i % 3 else "", i % 90, i * 1.25, 100000 + i, (i % 1000) / 7.0, i]


def write_xlsx_rows(out, rows):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Data")
    for row in bench_rows(int(rows)):
        sheet.append(row)
    book.save(out)


def time_openpyxl(path):
    import time
    import openpyxl
    start = time.perf_counter()
    book = openpyxl.load_workbook(path, read_only=True)
    rows = 0
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            rows += 1
    book.close()
    print("%.6f %d" % (time.perf_counter() - start, rows))


def read_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path)
    result = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY:
                    cells.append([r, c, sheet.cell_value(r, c)])
        result.append({"name": sheet.name, "rows": sheet.nrows, "columns": sheet.ncols, "cells": cells})
    json.dump(result, sys.stdout, ensure_ascii=False)


def main():
    command = sys.argv[1]
    if command == "write-xlsx":
        write_xlsx(sys.argv[2], sys.argv[3])
    elif command == "write-parts":
        write_parts(sys.argv[2], sys.argv[3])
    elif command == "zip-bomb":
        zip_bomb(sys.argv[2], sys.argv[3])
    elif command == "shared-string":
        shared_string(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "empty-cells":
        empty_cells(sys.argv[2], sys.argv[3])
    elif command == "rich-text":
        rich_text(sys.argv[2], sys.argv[3])
    elif command == "many-styles":
        many_styles(sys.argv[2], sys.argv[3])
    elif command == "write-xlsx-rows":
        write_xlsx_rows(sys.argv[2], sys.argv[3])
    elif command == "time-openpyxl":
        time_openpyxl(sys.argv[2])
    elif command == "read-xlrd":
        read_xlrd(sys.argv[2])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
