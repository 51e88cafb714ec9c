#pragma once
// The send job: the project's message to every row of its recipient table,
// on the worker thread of MailJobThreadProc (mode 0). 1 when it ran to its
// end steps, 0 when it could not start; the worker ignores the result.
class MailJob;

int SendMailJob(MailJob& job);
