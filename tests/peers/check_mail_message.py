#!/usr/bin/env python3
"""Checks a delivered message with an independent MIME parser (python's email
package) against what the test sent.

Usage: check_mail_message.py MESSAGE_FILE EXPECTED.json
Prints one line per difference and exits 1, or prints OK and exits 0.

EXPECTED.json (texts in UTF-8, every key but "to" optional):
  {"from": [name, address], "to": [[name, address], ...], "subject": "...",
   "reply_to": "...", "x_mailer": "...",
   "body": {"type": "text/plain", "text": "...", "charset": "windows-1251",
            "shown_text": "..."},
   "attachments": [{"filename": "...", "content_type": "...", "content_id": "...",
                    "file": "/path/of/the/original"}],
   "structure": "multipart/mixed(multipart/alternative(text/html),image/png)",
   "cids_resolve": true}
"shown_text": the text as a reader shows an HTML body, character references
read as the characters they name.
"cids_resolve": every "cid:" of the text part names (%-escapes decoded) the
Content-Id of exactly one part, and no two parts share a Content-Id.
Always checked: the parser finds no defects, every header is ASCII, no
line passes 998 octets, the Date header is RFC 5322 with a zone.
"""
import email
import email.policy
import email.utils
import html
import json
import re
import sys
import urllib.parse


def structure(part):
    if part.is_multipart():
        return "%s(%s)" % (part.get_content_type(), ",".join(structure(p) for p in part.iter_parts()))
    return part.get_content_type()


def normal_text(text):
    return text.replace("\r\n", "\n").rstrip("\n")


def main():
    raw = open(sys.argv[1], "rb").read()
    expected = json.load(open(sys.argv[2], encoding="utf-8"))
    problems = []

    # Postfix puts its own Return-Path/Delivered-To/Received lines first; they are ASCII too.
    header_block = raw.split(b"\r\n\r\n", 1)[0] if b"\r\n\r\n" in raw else raw.split(b"\n\n", 1)[0]
    if any(b >= 0x80 for b in header_block):
        problems.append("the header block holds 8-bit bytes")
    for number, line in enumerate(raw.split(b"\n"), 1):
        if len(line.rstrip(b"\r")) > 998:
            problems.append("line %d has %d octets" % (number, len(line.rstrip(b"\r"))))

    msg = email.message_from_bytes(raw, policy=email.policy.default)
    for part in msg.walk():
        for name, value in part._headers:
            if any("\udc80" <= ch <= "\udcff" for ch in str(value)):
                problems.append("8-bit bytes in the %s header of a %s part" % (name, part.get_content_type()))
        for defect in part.defects:
            problems.append("defect in %s: %r" % (part.get_content_type(), defect))

    date = msg["Date"]
    try:
        when = email.utils.parsedate_to_datetime(str(date))
        if when.tzinfo is None:
            problems.append("Date has no zone: %r" % str(date))
        if not str(date)[:3] in ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"):
            problems.append("Date has no day of the week: %r" % str(date))
    except Exception as error:  # noqa: BLE001 - any parse failure is a finding
        problems.append("Date does not parse: %r (%s)" % (str(date), error))

    def check(what, got, want):
        if got != want:
            problems.append("%s: got %r, expected %r" % (what, got, want))

    if "from" in expected:
        address = msg["From"].addresses[0]
        check("From", [address.display_name, address.addr_spec], expected["from"])
    got_to = [[a.display_name, a.addr_spec] for a in msg["To"].addresses] if msg["To"] else []
    check("To", got_to, expected["to"])
    if "subject" in expected:
        check("Subject", str(msg["Subject"] or ""), expected["subject"])
    if "reply_to" in expected:
        check("Reply-To", str(msg["Reply-To"] or ""), expected["reply_to"])
    if "x_mailer" in expected:
        check("X-Mailer", str(msg["X-Mailer"] or ""), expected["x_mailer"])
    if "structure" in expected:
        check("structure", structure(msg), expected["structure"])

    text_part = None
    attachments = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_filename() is None and part.get_content_maintype() == "text" and text_part is None:
            text_part = part
        else:
            attachments.append(part)

    if "body" in expected:
        want = expected["body"]
        if text_part is None:
            problems.append("no text part")
        else:
            check("body type", text_part.get_content_type(), want["type"])
            if "text" in want:
                check("body text", normal_text(text_part.get_content()), normal_text(want["text"]))
            if "shown_text" in want:
                check("body as shown", normal_text(html.unescape(text_part.get_content())),
                      normal_text(want["shown_text"]))
            if "charset" in want:
                check("body charset", (text_part.get_content_charset() or "").lower(), want["charset"].lower())

    if "attachments" in expected:
        check("attachment count", len(attachments), len(expected["attachments"]))
        for part, want in zip(attachments, expected["attachments"]):
            name = part.get_filename()
            check("attachment name", name, want["filename"])
            if "content_type" in want:
                check("type of " + str(name), part.get_content_type(), want["content_type"])
            if want.get("content_id"):
                check("Content-Id of " + str(name), str(part["Content-Id"] or ""), "<%s>" % want["content_id"])
            if "file" in want:
                original = open(want["file"], "rb").read()
                got = part.get_payload(decode=True)
                if got != original:
                    problems.append("content of %s differs (%d bytes, expected %d)" % (name, len(got), len(original)))

    if expected.get("cids_resolve"):
        ids = [str(part["Content-Id"]).strip().strip("<>") for part in attachments if part["Content-Id"]]
        for content_id in set(ids):
            if ids.count(content_id) > 1:
                problems.append("Content-Id %r is used by %d parts" % (content_id, ids.count(content_id)))
        text = text_part.get_content() if text_part is not None else ""
        for reference in re.findall(r"""cid:([^"'\s>)]+)""", text):
            if urllib.parse.unquote(reference) not in ids:
                problems.append("cid:%s has no part" % reference)

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
