#!/usr/bin/env python3
"""A Postfix policy service (smtpd_policy_service protocol) that lets each
SMTP connection send a fixed number of messages and answers the MAIL FROM
after them with "421 4.7.0 too many messages in this connection", upon which
Postfix closes the connection, as a server with a per-connection message
limit does.

Usage: message_limit_policy.py LIMIT   (run by Postfix's spawn service;
requests on standard input, answers on standard output)
"""
import sys


def main():
    limit = int(sys.argv[1])
    messages = {}  # by (client address, client port): one entry per connection
    request = {}
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line:
            name, _, value = line.partition("=")
            request[name] = value
            continue
        action = "DUNNO"
        if request.get("protocol_state") == "MAIL":
            connection = (request.get("client_address"), request.get("client_port"))
            messages[connection] = messages.get(connection, 0) + 1
            if messages[connection] > limit:
                action = "421 4.7.0 too many messages in this connection"
        sys.stdout.write("action=%s\n\n" % action)
        sys.stdout.flush()
        request = {}


if __name__ == "__main__":
    main()
