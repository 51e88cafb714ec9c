#pragma once
// The receive job: the mail of the project's POP3 account into the receive
// folder, on the worker thread of MailJobThreadProc (mode 1). 1 when it ran to
// its end, 0 when it could not start; the worker ignores the result.
class MailJob;

int ReceiveMailJob(MailJob& job);
