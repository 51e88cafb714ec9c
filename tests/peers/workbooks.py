#!/usr/bin/env python3
"""Workbook fixtures and an independent reader for the data-source tests.

  write-xlsx OUT SPEC      an .xlsx made by openpyxl from the JSON file SPEC:
                           {"sheets": [{"name": .., "rows": [[..]], "cells": [[row, col, value]],
                                        "chart": false}]}; rows and columns from 1 in "cells";
                           a value {"date": "2024-03-05"}, {"datetime": ISO}, {"time": "08:15:00"} or
                           {"number": 2.5, "format": "0.00"} gives that value and number format
  write-parts OUT SPEC     a zip package of the given parts: {"part name": "text"}
  zip-bomb OUT MEGABYTES   a package whose sheet inflates to that many megabytes of blanks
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
