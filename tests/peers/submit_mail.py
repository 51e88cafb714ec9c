#!/usr/bin/env python3
"""Hands messages to an SMTP server byte for byte, as another mail program
wrote them: headers the program's own client never writes (a line break
encoded in a subject, a display name with escaped quotes) reach the mailbox.

Usage: submit_mail.py HOST PORT USER PASSWORD CA_FILE RECIPIENT MESSAGE_FILE...
Logs in after STARTTLS, the server's certificate checked against CA_FILE;
prints OK and exits 0 once the server has taken every message.
"""
import smtplib
import ssl
import sys


def main():
    if len(sys.argv) < 8:
        print(__doc__, file=sys.stderr)
        return 2
    host, port, user, password, ca_file, recipient = sys.argv[1:7]
    context = ssl.create_default_context(cafile=ca_file)
    with smtplib.SMTP(host, int(port), timeout=60) as smtp:
        smtp.starttls(context=context)
        smtp.login(user, password)
        for name in sys.argv[7:]:
            with open(name, "rb") as message:
                smtp.sendmail("sender@example.test", [recipient], message.read())
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
