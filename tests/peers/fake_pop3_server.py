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
  "uids":      the unique id of each message in the normal UIDL reply, as it
               stands (blanks, tabs and control characters included);
               "uid-N" for message N without it; "numbered": each message's
               id is its number in the session, as a server that numbers its
               ids gives the ids of deleted messages again to new mail
  "keep_deletions": true: the messages a QUIT deleted are gone for the
               connections that follow, which number the rest from 1, as a
               real mailbox does; otherwise each connection finds them all
  "replies":   {"VERB": [reply, ...]} replies used in turn for that command
               (USER, PASS, STLS, STAT, LIST, UIDL, RETR, TOP, DELE, RSET,
               NOOP, QUIT); a reply is sent as it stands with CR LF added
               when it lacks one, "close" closes the connection instead,
               null stays silent, {"first", "endless"} sends without end
               (see scripted_server.py); when the list runs out the normal
               reply follows
  "hold":      {"VERB": gate} the first such command of each connection is
               answered only once the test has opened the gate (OpenGate)
  "quit_answer_lost": true: QUIT makes the deletions final, then the
               connection closes without its answer
  "drop_in_retr_after": during a normal RETR, send this many bytes of the
               reply and close the connection
  "stls_extra": text sent in the same write as the answer to STLS, before
               the TLS handshake (which then goes ahead)
  "connections": a list of objects, one per connection in the order they
               come; the keys of a connection's object replace the script's
               own for that connection (later connections use the script)

A message deleted with DELE is noted as "<deleted uid-N>" once the client's
QUIT has made the deletions final, N its place in "messages" (from 1).
"""
import os
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scripted_server import Closed, ScriptedSession, serve, wait_for_gate  # noqa: E402

# The places (from 0) in "messages" of those deleted for good, under "keep_deletions".
GONE = set()


def stuffed(text):
    lines = text.split("\r\n")
    return "\r\n".join("." + line if line.startswith(".") else line for line in lines)


class Session(ScriptedSession):
    def __init__(self, *args):
        super().__init__(*args)
        self.used = {}
        everything = self.script.get("messages", [])
        self.uids = self.script.get("uids", [])
        # This session's mailbox: the places in "messages", numbered from 1.
        self.places = [i for i in range(len(everything)) if i not in GONE]
        self.messages = [everything[i] for i in self.places]
        self.deleted = set()
        self.held = set()

    def uid(self, number):
        if self.uids == "numbered":
            return str(number)
        place = self.places[number - 1]
        return self.uids[place] if place < len(self.uids) else "uid-%d" % (place + 1)

    def scripted(self, verb):
        queue = self.script.get("replies", {}).get(verb)
        index = self.used.get(verb, 0)
        if queue is not None and index < len(queue):
            self.used[verb] = index + 1
            return True, queue[index]
        return False, None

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
            return "\r\n".join(["+OK"] + ["%d %s" % (n, self.uid(n)) for n in live] + ["."])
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
            gate = self.script.get("hold", {}).get(verb)
            if gate is not None and verb not in self.held:
                self.held.add(verb)
                wait_for_gate(self.transcript, gate)
            found, reply = self.scripted(verb)
            if not found:
                reply = self.normal(verb, words[1:])
            upgrade = verb == "STLS" and isinstance(reply, str) and reply.startswith("+OK")
            if upgrade and "stls_extra" in self.script:
                reply = [reply + "\r\n" + self.script["stls_extra"]]
            if verb == "QUIT" and not found:
                for number in sorted(self.deleted):
                    place = self.places[number - 1]
                    self.note(b"<deleted uid-%d>" % (place + 1))
                    if self.script.get("keep_deletions"):
                        GONE.add(place)
            if verb == "QUIT" and not found and self.script.get("quit_answer_lost"):
                self.note(b"<quit answer lost>")
                raise Closed()
            self.send(reply)
            if upgrade:
                self.start_tls()
                self.note(b"<tls>")
            if verb == "QUIT":
                raise Closed()


def main():
    serve(Session, ["wrapper", "stls"])


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
