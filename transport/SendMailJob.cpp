#include "transport/SendMailJob.h"

// SEAM: the send job's body arrives with the send job itself; until then a
// send job does nothing and reports that it did not start.
int SendMailJob(MailJob&) { return 0; }
