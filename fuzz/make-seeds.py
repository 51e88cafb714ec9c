#!/usr/bin/env python3
"""Seed inputs for the fuzz targets, made here from nothing but this program's
own formats (and its own language and rate-reply files).

  make-seeds.py OUT [TARGET...]   writes OUT/<target>/<seed> for the targets (all without names)
  make-seeds.py --max-len TARGET  prints the longest input the target is given
"""
import json
import os
import struct
import sys
import zipfile
import io

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cp1251(text):
    return text.encode("cp1251")


# ---------------------------------------------------------------------------
# Project files

def document_xml(table="table.lst", message="message.txt", extra=""):
    return ("""<?xml version="1.0" encoding="UTF-8"?>
<document version="1.0" app="Vellamora">
 <send>
  <table file="%s" sepparator=";"/>
  <subject text="Новости для {%%Имя%%}"/>
  <message file="%s" type="0"/>
  <filelist><file path="/home/u/price.pdf"/></filelist>
  <options>
   <option id="Name" text="Иван"/>
   <option id="SMTP" text="smtp.example.org" port="25"/>
   <option id="EMail" text="ivan@example.org"/>
   <multisend><option id="Count" intvalue="50"/><option id="Time" intvalue="30"/></multisend>
   <option id="SendEncode" text="7"/>
  </options>
 </send>
 <check>
  <option id="Server" text="pop.example.org"/>
  <option id="User" text="ivan"/>
  <rules>
   <rule name="Счета" type="1" active="1"><condition field="Subject" text="счёт"/></rule>
  </rules>
 </check>
 <script file="script.txt"/>
 %s
</document>
""" % (table, message, extra)).encode("utf-8")


DB_XML = b"""<?xml version="1.0" encoding="UTF-8"?>
<db><connection id="1" name="mail" string="DSN=mail;UID=u" table="rows"/></db>
"""


def cabinet(files):
    """An uncompressed cabinet of (name, bytes) pairs, one folder."""
    data = b"".join(content for _, content in files)
    blocks = [data[i:i + 32768] for i in range(0, len(data), 32768)] or [b""]
    file_records = b""
    offset = 0
    for name, content in files:
        file_records += struct.pack("<IIHHHH", len(content), offset, 0, 0x5A21, 0x6000, 0x20)
        file_records += name.encode("utf-8") + b"\0"
        offset += len(content)
    header_size = 36
    folder_size = 8
    files_at = header_size + folder_size
    data_at = files_at + len(file_records)
    data_records = b"".join(struct.pack("<IHH", 0, len(b), len(b)) + b for b in blocks)
    total = data_at + len(data_records)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, files_at, 0, 3, 1, 1, len(files), 0, 12345, 0)
    folder = struct.pack("<IHH", data_at, len(blocks), 0)
    return header + folder + file_records + data_records


def project_files():
    table = cp1251("Имя;Email\r\nАнна;anna@example.org\r\n\"Борис; мл.\";boris@example.org\r\n")
    message = cp1251("Здравствуйте, {%Имя%}!\r\n")
    full = [("document.xml", document_xml()), ("db.xml", DB_XML), ("table.lst", table),
            ("message.txt", message), ("script.txt", b"x = 1;\r\nif (x > 0) y = 2;\r\n")]
    return {
        "full.vdx": cabinet(full),
        "document-only.vdx": cabinet([("document.xml", document_xml())]),
        "html.vdx": cabinet([("document.xml", document_xml(message="message.htm")),
                             ("message.htm", b"<html><body><img src=\"a.png\">Hi</body></html>")]),
        "empty.vdx": cabinet([]),
    }


def project_xml():
    return {
        "document": document_xml(),
        "document-db": document_xml() + b"\0" + DB_XML,
        "outside-name": document_xml(table="../../etc/passwd"),
        "newer": b'<document version="9.5" app="Vellamora"/>',
        "namespaced": b'<v:document xmlns:v="urn:v" v:version="1"><v:send><v:subject text="s"/></v:send></v:document>',
    }


def legacy_lines():
    return ["Harrowell Project", "Version=4", "/Send", "/AddressMans", "Sepparator=;", "\\AddressMans",
            "/Subject", "Новости для {%Имя%}", "\\Subject", "/Message", "LoadFile=letter.txt", "Type=0",
            "\\Message", "/Variables", "Город=Москва", "Empty=", "Formula=a=b", "\\Variables",
            "/FileList", "LoadFile=C:\\Docs\\price.pdf", "\\FileList", "/Options", "Name=Иван;kept apart",
            "SMTP=smtp.example.ru", "EMail=ivan@example.ru", "PasswordOptions=1", "AcountName=ivan",
            "MultiSend=1", "TypeTime=2", "Count=50", "Time=30", "FullSend=1", "SendEncode=7", "\\Options",
            "\\Send", "/Check", "User=ivan.pop", "Server=pop.example.ru", "DelMail=1", "IsTitleSort=1",
            "BuildTable=1", "CheckEncode=3", "CreateFiles=1", "PatternItemFile=items.txt",
            "PatternFiles=pattern.dat", "IsCreateFilesTitle=1", "CreateFilesTitle=Заголовок",
            "PatternDelFiles=1", "\\Check", "/TableBuildColumns", "From,Subject,,Дата", "\\TableBuildColumns"]


def legacy_project():
    lines = legacy_lines()
    return {
        "golden.qlp": cp1251("\r\n".join(lines) + "\r\n"),
        "short.qlp": cp1251("Harrowell Project\r\nVersion=3\r\n/Send\r\n/Subject\r\nТема\r\n\\Subject\r\n\\Send\r\n"),
        "unclosed.qlp": cp1251("Harrowell Project\r\nVersion=4\r\n/Send\r\n/Options\r\nSMTP=a\r\n"),
    }


# ---------------------------------------------------------------------------
# Tables

def table_text():
    return {
        "semicolons": b"\x00" + cp1251("Имя;Email;Сумма\r\nАнна;anna@example.org;10,5\r\nБорис;b@example.org;\r\n"),
        "quoted": b"\x01" + b'name,mail\r\n"Smith, J.","j@example.org"\r\n"say ""hi""",x@y\n',
        "tabs": b"\x0a" + b"a\tb\tc\n1\t2\t3\n\n4\t5",
        "mixed": b"\x23" + b'"a;b",c\td\r\n"unterminated;x\r\ny;z',
    }


def biff_record(kind, payload):
    return struct.pack("<HH", kind, len(payload)) + payload


def biff_workbook():
    def bof(kind):
        return biff_record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x0206))

    strings = ["Имя", "Email", "Анна", "anna@example.org"]
    sst = struct.pack("<II", len(strings), len(strings))
    for s in strings:
        raw = s.encode("utf-16-le")
        sst += struct.pack("<HB", len(s), 1) + raw
    sheet = bof(0x0010)
    sheet += biff_record(0x0200, struct.pack("<IIHHH", 0, 3, 0, 3, 0))
    sheet += biff_record(0x00FD, struct.pack("<HHHI", 0, 0, 15, 0))
    sheet += biff_record(0x00FD, struct.pack("<HHHI", 0, 1, 15, 1))
    sheet += biff_record(0x00FD, struct.pack("<HHHI", 1, 0, 15, 2))
    sheet += biff_record(0x00FD, struct.pack("<HHHI", 1, 1, 15, 3))
    sheet += biff_record(0x0203, struct.pack("<HHHd", 1, 2, 15, 2.5))
    sheet += biff_record(0x027E, struct.pack("<HHHI", 2, 2, 15, (45000 << 2) | 2))
    sheet += biff_record(0x0205, struct.pack("<HHHBB", 2, 0, 15, 1, 0))
    sheet += biff_record(0x0204, struct.pack("<HHHH", 2, 1, 15, 5) + b"plain")
    sheet += biff_record(0x000A, b"")
    name = "Лист1"
    sheet_name = struct.pack("<BB", len(name), 1) + name.encode("utf-16-le")
    globals_without = (bof(0x0005) + biff_record(0x0042, struct.pack("<H", 1200)) +
                       biff_record(0x0022, struct.pack("<H", 0)) +
                       biff_record(0x041E, struct.pack("<HHB", 164, 10, 0) + b"DD.MM.YYYY") +
                       biff_record(0x00FC, sst) + biff_record(0x000A, b""))
    boundsheet_size = 4 + 6 + len(sheet_name)
    sheet_at = len(globals_without) + boundsheet_size
    boundsheet = biff_record(0x0085, struct.pack("<IBB", sheet_at, 0, 0) + sheet_name)
    # The BOUNDSHEET goes before the SST and EOF of the globals.
    cut = len(globals_without) - len(biff_record(0x00FC, sst)) - 4
    return globals_without[:cut] + boundsheet + globals_without[cut:] + sheet


def compound_file(stream_name, stream):
    """A version 3 compound file holding one stream (kept out of the mini stream)."""
    sector = 512
    stream = stream + b"\0" * max(0, 4096 - len(stream))
    stream_sectors = (len(stream) + sector - 1) // sector
    stream = stream + b"\0" * (stream_sectors * sector - len(stream))
    end, free, fat_sector = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    fat = [fat_sector, end] + [3 + i for i in range(stream_sectors - 1)] + [end]
    fat += [free] * (sector // 4 - len(fat))
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", free) * 108

    def entry(name, kind, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IIi", start, size, 0))

    directory = entry("Root Entry", 5, 1, end, 0) + entry(stream_name, 2, 0xFFFFFFFF, 2, len(stream))
    directory += b"".join(entry("", 0, 0xFFFFFFFF, 0, 0) for _ in range(2))
    return header + struct.pack("<%dI" % len(fat), *fat) + directory + stream


def xls():
    stream = biff_workbook()
    return {
        "stream": b"\x01" + stream,
        "compound": b"\x00" + compound_file("Workbook", stream),
        "compound-book": b"\x00" + compound_file("Book", stream),
    }


def xlsx_package(sheet_xml, shared=True):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/'
                   'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships"><workbookPr date1904="0"/><sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/>'
                   '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.'
                   'openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http:'
                   '//schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
                   '</Relationships>')
        if shared:
            z.writestr("xl/sharedStrings.xml", '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.'
                       'org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>Имя</t></si><si><t>Email</t>'
                       '</si><si><r><t>Ан</t></r><r><t>на</t></r></si></sst>')
        z.writestr("xl/styles.xml", '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
                   'spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd.mm.yyyy"/>'
                   '</numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/>'
                   '</cellXfs></styleSheet>')
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
    return out.getvalue()


def xlsx():
    head = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<dimension ref="A1:D3"/><sheetData>')
    rows = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
            '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="inlineStr"><is><t>anna@example.org</t></is></c>'
            '<c r="C2"><v>2.5</v></c><c r="D2" s="1"><v>45000</v></c></row>'
            '<row r="3"><c r="A3" t="b"><v>1</v></c><c r="B3" t="e"><v>#N/A</v></c><c r="C3" t="str">'
            '<f>A1&amp;B1</f><v>ИмяEmail</v></c><c r="XFD3"><v>-1E+300</v></c></row>')
    tail = '</sheetData></worksheet>'
    shared = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Имя</t></si>'
              '<si><t>Email</t></si><si><r><t>Ан</t></r><r><t>на</t></r></si></sst>')
    styles = ('<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1">'
              '<numFmt numFmtId="164" formatCode="dd.mm.yyyy"/></numFmts><cellXfs count="2"><xf numFmtId="0"/>'
              '<xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>')
    unreferenced = '<row><c t="s"><v>0</v></c><c><v>1</v></c><c t="inlineStr"><is><t>x</t></is></c></row>'
    # The target packs its input's parts into a package: the sheet, then after
    # NUL bytes the shared strings and the styles; an input beginning with
    # "PK" is a whole package.
    parts = lambda *texts: b"\0".join(text.encode("utf-8") for text in texts)
    return {
        "book.xlsx": xlsx_package(head + rows + tail),
        "no-shared.xlsx": xlsx_package(head + '<row r="1"><c r="A1"><v>1</v></c></row>' + tail, shared=False),
        "empty-sheet.xlsx": xlsx_package(head + tail),
        "parts-sheet": parts(head + rows + tail),
        "parts-shared-styles": parts(head + rows + tail, shared, styles),
        "parts-unreferenced": parts(head + unreferenced + unreferenced + tail, shared),
    }


def html_table():
    page = ('<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">'
            '<title>t</title></head><body><table border=1><caption>Список</caption>'
            '<tr><th>Имя</th><th>Email</th></tr><tr><td>Анна</td><td><a href="mailto:a@x">a@x</a></td></tr>'
            '<tr><td colspan=2>&amp; &lt;b&gt; &#1040; &nbsp;</td></tr></table>'
            '<table><thead><tr><td>a</td></tr></thead><tbody><tr><td>1<td>2</tbody></table></body></html>')
    return {
        "cp1251": b"text/html\n" + page.encode("cp1251"),
        "header-charset": b"text/html; charset=utf-8\n" + page.replace("windows-1251", "koi8-r").encode("utf-8"),
        "nested": b"\n<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table><TABLE><TR><TD>x",
    }


# ---------------------------------------------------------------------------
# Mail

MAIL_PLAIN = (b"Return-Path: <a@example.org>\r\nReceived: from x by y; Mon, 1 Jan 2024 10:00:00 +0300\r\n"
              b"From: =?windows-1251?B?yOLg7Q==?= <ivan@example.org>\r\nTo: reader@example.org\r\n"
              b"Subject: =?utf-8?Q?=D0=A1=D1=87=D1=91=D1=82_=E2=84=96?= 5\r\n"
              b"Date: Mon, 1 Jan 2024 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
              b"Content-Type: text/plain; charset=\"koi8-r\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
              b"\r\n=F0=D2=C9=D7=C5=D4 soft=\r\nbreak\r\n")

MAIL_MULTIPART = (b"From: x@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                  b"Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n\r\npreamble\r\n--outer\r\n"
                  b"Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n"
                  b"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                  b"0J/RgNC40LLQtdGC\r\n--inner\r\nContent-Type: text/html; charset=windows-1251\r\n\r\n"
                  b"<p>\xcf\xf0\xe8\xe2\xe5\xf2</p>\r\n--inner--\r\n--outer\r\n"
                  b"Content-Type: application/octet-stream; name=\"=?utf-8?B?0YTQsNC50Lsu0YLRhdGC?=\"\r\n"
                  b"Content-Disposition: attachment; filename*=utf-8''%D1%84.txt\r\n"
                  b"Content-Transfer-Encoding: base64\r\nContent-ID: <c1@x>\r\n\r\nAAEC\r\n--outer--\r\nepilogue\r\n")


def mail_message():
    return {"plain": MAIL_PLAIN, "multipart": MAIL_MULTIPART,
            "bare": b"Subject: no body", "lf-only": MAIL_PLAIN.replace(b"\r\n", b"\n")}


def mail_codecs():
    return {
        "words": b"=?utf-8?B?0J/RgNC40LLQtdGC?= =?windows-1251?Q?=CF=F0=E8_=E2?= plain =?koi8-r?q?=F0?=",
        "qp": b"soft=\r\nbreak =3D =E2=84=96 =\nend=4",
        "base64": b"0J/RgNC4\r\n0LLQtdGC==",
        "broken": b"=?utf-8?X?abc?= =?*?B??= =?utf-8?B?====?=",
    }


def smtp_reply():
    auth = b"250-AUTH LOGIN PLAIN CRAM-MD5 DIGEST-MD5\r\n"
    return {
        "plain": (b"220 mx.example.org ESMTP\r\n250-mx.example.org\r\n250-SIZE 1000\r\n250 8BITMIME\r\n"
                  b"250 2.1.0 Ok\r\n250 2.1.5 Ok\r\n354 End data with <CR><LF>.<CR><LF>\r\n250 2.0.0 queued\r\n"
                  b"221 2.0.0 Bye\r\n"),
        "login": (b"220 mx ESMTP\r\n250-mx\r\n" + auth.replace(b"250-", b"250 ") + b"334 VXNlcm5hbWU6\r\n"
                  b"334 UGFzc3dvcmQ6\r\n235 2.7.0 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n221 bye\r\n"),
        "cram": (b"220 mx ESMTP\r\n250-mx\r\n250 AUTH CRAM-MD5\r\n"
                 b"334 PDQxOTI5NDIzNDEuMTI4Mjg0NzJAc291cmNlZm91ci5hbmRyZXcuY211LmVkdT4=\r\n235 ok\r\n"),
        "digest": (b"220 mx ESMTP\r\n250-mx\r\n250 AUTH DIGEST-MD5\r\n334 " +
                   b"cmVhbG09ImV4YW1wbGUub3JnIixub25jZT0iT0E2TUc5dEVRR20yaGgiLHFvcD0iYXV0aCIsYWxnb3JpdGhtPW1kNS1zZXNz"
                   b"LGNoYXJzZXQ9dXRmLTg=\r\n334 cnNwYXV0aD1lYTQwZjYwMzM1YzQyN2I1NTI3Yjg0ZGJhYmNkZmZmZA==\r\n235 ok\r\n"),
        "refused": b"220 mx\r\n250 mx\r\n550 5.7.1 <sender@example.org>: Sender address rejected\r\n221 bye\r\n",
        "multiline": b"220-first\r\n220-second\r\n220 third\r\n250-mx\r\n250-STARTTLS\r\n250 AUTH=LOGIN\r\n",
    }


def pop3_reply():
    message = MAIL_PLAIN.replace(b"\r\n.", b"\r\n..")
    return {
        "session": (b"+OK POP3 ready\r\n+OK user\r\n+OK pass\r\n+OK 2 320\r\n+OK\r\n1 120\r\n2 200\r\n.\r\n"
                    b"+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n+OK\r\n" + MAIL_PLAIN.split(b"\r\n\r\n")[0] +
                    b"\r\n\r\n.\r\n+OK\r\n" + message + b".\r\n+OK deleted\r\n+OK bye\r\n"),
        "refused": b"+OK ready\r\n+OK\r\n-ERR [AUTH] invalid password\r\n",
        "empty": b"+OK ready\r\n+OK\r\n+OK\r\n+OK 0 0\r\n+OK\r\n.\r\n+OK\r\n.\r\n-ERR no such message\r\n",
    }


# ---------------------------------------------------------------------------
# Texts of the program

def language_file():
    with open(os.path.join(ROOT, "Settings/Languages/english.xml"), "rb") as f:
        english = f.read()
    return {
        "english.xml": english,
        "small.xml": ('<?xml version="1.0" encoding="UTF-8"?>\n<language id="x" version="1" engcaption="X">'
                      '<buttons>\n ok=OK\n cancel=Отмена\n</buttons>\n<window id="main" caption="M">\n'
                      ' a=first\\nline\n b=tab\\there\n\n c\n d==\n</window><menu id="main"><item id="1" text="&amp;File"/>'
                      '</menu><toolbar id="main"><item id="2" text="t"/></toolbar></language>').encode("utf-8"),
        "cp1251.xml": ('<?xml version="1.0" encoding="windows-1251"?><language id="r" version="2">'
                       '<window id="filtered">\n t=Отфильтровано\n</window></language>').encode("cp1251"),
    }


def formula():
    texts = ["1+2*3", "x=5; y=x*2", "mid(\"Привет\",2,3)", "strtoupper(trim(\"  a b \"))",
             "factorial(5)+pow(2,10)-mod(7,3)", "round(2.567, 2)", "summall(1,2,3)", "a[1]=2; sizeof(a)",
             "if(1>0, \"yes\", \"no\")", "strpos(\"abcabc\",\"c\",2)", "tonumber(\"1e3\")+tostring(5)",
             "sin(rad(30,1))", "((1+2)*(3-4))/0", "s=\"a\"; s.=\"b\"", "x++; --x", "color(255,0,0)",
             "strtok(\"a,b\", \",\")", "equal(1,1.0)", "isset(q)", "getcurs(\"USD\",\"RUB\")", "sleep(100000)"]
    return {"f%02d" % i: t.encode("utf-8") for i, t in enumerate(texts)}


def script():
    texts = ["x = 5; y = x * 2;", "s = 0; for (i = 0; i < 4; i++) s = s + i;",
             "n = 0; while (n < 3) { n++; m = n * 10; }", "x = 0; do { x = x + 1; } while (x < 3);",
             "x = 2; r = 0;\nswitch (x) {\ncase 1: r = r + 1;\ncase 2: r = r + 10; break;\ndefault: r = 1000;\n}",
             "a = 0; b = 1; if (a) r = 1; else if (b) r = 2; else r = 3;",
             "i = 0; while (1) { i++; if (i == 3) break; } after = 1;",
             "s = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; s = s + i; }",
             "if (\"abc\") x = 1; else x = 2;", "else x = 1;", "c = \"\\59\"; t = \"a;b\";"]
    return {"s%02d" % i: t.encode("utf-8") for i, t in enumerate(texts)}


def rate_reply():
    folder = os.path.join(ROOT, "tests/formula/rates")
    seeds = {}
    for selector, name in [(0, "cbr_daily_10.01.2024.xml"), (1, "cbr_metall.xml"), (2, "coincap_history.json"),
                           (3, "coinbase_btc.json"), (4, "coinmarketcap_historical.json")]:
        with open(os.path.join(folder, name), "rb") as f:
            seeds[name] = bytes([selector]) + f.read()
    seeds["utf8-daily"] = (b"\x00<?xml version=\"1.0\" encoding=\"utf-8\"?><ValCurs><Valute><CharCode>USD</CharCode>"
                           b"<Nominal>1</Nominal><Value>89,6883</Value></Valute></ValCurs>")
    seeds["json-array"] = b"\x02" + json.dumps({"data": [{"priceUsd": "1e308"}, {"priceUsd": 5}]}).encode()
    return seeds


TARGETS = {
    "project_cabinet": (project_files, 262144),
    "project_xml": (project_xml, 65536),
    "legacy_project": (legacy_project, 65536),
    "table_text": (table_text, 65536),
    "xls": (xls, 131072),
    "xlsx": (xlsx, 131072),
    "html_table": (html_table, 65536),
    "mail_message": (mail_message, 65536),
    "mail_codecs": (mail_codecs, 16384),
    "smtp_reply": (smtp_reply, 16384),
    "pop3_reply": (pop3_reply, 65536),
    "language_file": (language_file, 65536),
    "formula": (formula, 4096),
    "script": (script, 8192),
    "rate_reply": (rate_reply, 65536),
}


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--max-len":
        print(TARGETS[sys.argv[2]][1])
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    for target in sys.argv[2:] or sorted(TARGETS):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, content in TARGETS[target][0]().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)


if __name__ == "__main__":
    main()
