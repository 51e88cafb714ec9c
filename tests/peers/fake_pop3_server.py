#!/usr/bin/env python3
"""A small scriptable POP3 server on 127.0.0.1 for the faults no real server
gives on demand: a refused RETR, a server that stays silent, a connection
dropped in the middle of a message, a refused STLS, odd list replies.

Usage: fake_pop3_server.py --script FILE.json --transcript FILE
                           [--cert C --key K] [--tls wrapper|stls]

Prints "PORT n" once it listens, then serves connections one after another
until it is ended. Every line the client sends is appended to the transcript
as it arrives (connections are marked "<connect>" and "<close>", a finished
TLS handshake "<tls>"), so a test can read what the client said.

The script is a JSON object; every key is optional:
  "greeting":  the greeting line, "close" to hang up, null for silence
  "messages":  the raw texts of the mailbox (CR LF line ends), served by the
               normal STAT, LIST, UIDL, RETR and TOP replies
  "replies":   {"VERB": [reply, ...]} replies used in turn for that command
               (USER, PASS, STLS, STAT, LIST, UIDL, RETR, TOP, DELE, RSET,
               NOOP, QUIT); a reply is sent as it stands with CR LF added
               when it lacks one, "close" closes the connection instead,
               null stays silent; when the list runs out the normal reply
               follows
  "drop_in_retr_after": during a normal RETR, send this many bytes of the
               reply and close the connection
"""
import argparse
import json
import socket
import ssl
import sys

CLOSE = "close"


class Closed(Exception):
    pass


def stuffed(text):
    lines = text.split("\r\n")
    return "\r\n".join("." + line if line.startswith(".") else line for line in lines)


class Session:
    def __init__(self, conn, script, transcript, tls_context, tls_mode):
        self.conn = conn
        self.script = script
        self.transcript = transcript
        self.tls_context = tls_context
        self.tls_mode = tls_mode
        self.buffer = b""
        self.used = {}
        self.messages = script.get("messages", [])
        self.deleted = set()

    def note(self, text):
        with open(self.transcript, "ab") as out:
            out.write(text + b"\n")

    def send(self, reply):
        if reply is None:
            # Silence: keep the connection open until the client gives up.
            while True:
                data = self.conn.recv(4096)
                if not data:
                    raise Closed()
                self.note(data.rstrip(b"\r\n"))
        if reply == CLOSE:
            raise Closed()
        data = reply.encode("latin-1")
        if not data.endswith(b"\r\n"):
            data += b"\r\n"
        self.conn.sendall(data)

    def scripted(self, verb):
        queue = self.script.get("replies", {}).get(verb)
        index = self.used.get(verb, 0)
        if queue is not None and index < len(queue):
            self.used[verb] = index + 1
            return True, queue[index]
        return False, None

    def read_line(self):
        while b"\r\n" not in self.buffer:
            data = self.conn.recv(65536)
            if not data:
                raise Closed()
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        self.note(line)
        return line

    def message(self, argument):
        try:
            number = int(argument)
        except ValueError:
            return None
        if 1 <= number <= len(self.messages) and number not in self.deleted:
            return number
        return None

    def normal(self, verb, args):
        live = [n for n in range(1, len(self.messages) + 1) if n not in self.deleted]
        size = lambda n: len(self.messages[n - 1].encode("latin-1"))
        if verb in ("USER", "PASS", "NOOP", "RSET"):
            if verb == "RSET":
                self.deleted.clear()
            return "+OK"
        if verb == "STAT":
            return "+OK %d %d" % (len(live), sum(size(n) for n in live))
        if verb == "LIST":
            return "\r\n".join(["+OK %d messages" % len(live)] + ["%d %d" % (n, size(n)) for n in live] + ["."])
        if verb == "UIDL":
            return "\r\n".join(["+OK"] + ["%d uid-%d" % (n, n) for n in live] + ["."])
        if verb in ("RETR", "TOP"):
            number = self.message(args[0] if args else "")
            if number is None:
                return "-ERR no such message"
            text = self.messages[number - 1]
            if verb == "TOP":
                text = text.split("\r\n\r\n", 1)[0] + "\r\n"
            if not text.endswith("\r\n"):
                text += "\r\n"
            reply = "+OK %d octets\r\n%s.\r\n" % (size(number), stuffed(text))
            drop = self.script.get("drop_in_retr_after")
            if verb == "RETR" and drop is not None:
                self.conn.sendall(reply.encode("latin-1")[:drop])
                self.note(b"<dropped in RETR>")
                raise Closed()
            return reply
        if verb == "DELE":
            number = self.message(args[0] if args else "")
            if number is None:
                return "-ERR no such message"
            self.deleted.add(number)
            return "+OK deleted"
        if verb == "STLS":
            if self.tls_mode == "stls" and not isinstance(self.conn, ssl.SSLSocket):
                return "+OK Begin TLS negotiation"
            return "-ERR STLS not available"
        if verb == "QUIT":
            return "+OK bye"
        return "-ERR unknown command"

    def run(self):
        self.send(self.script.get("greeting", "+OK fake POP3 ready"))
        while True:
            words = self.read_line().decode("latin-1").split()
            verb = words[0].upper() if words else ""
            found, reply = self.scripted(verb)
            if not found:
                reply = self.normal(verb, words[1:])
            self.send(reply)
            if verb == "STLS" and isinstance(reply, str) and reply.startswith("+OK"):
                self.conn = self.tls_context.wrap_socket(self.conn, server_side=True)
                self.buffer = b""
                self.note(b"<tls>")
            if verb == "QUIT":
                raise Closed()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--transcript", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls", choices=["wrapper", "stls"])
    args = parser.parse_args()
    with open(args.script) as f:
        script = json.load(f)
    tls_context = None
    if args.cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.cert, args.key)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    open(args.transcript, "wb").close()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        session = None
        try:
            with open(args.transcript, "ab") as out:
                out.write(b"<connect>\n")
            if args.tls == "wrapper":
                conn = tls_context.wrap_socket(conn, server_side=True)
            session = Session(conn, script, args.transcript, tls_context, args.tls)
            session.run()
        except (Closed, OSError, ssl.SSLError):
            pass
        finally:
            try:
                (session.conn if session else conn).close()
            except OSError:
                pass
            with open(args.transcript, "ab") as out:
                out.write(b"<close>\n")


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
