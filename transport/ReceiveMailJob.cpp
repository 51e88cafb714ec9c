#include "transport/ReceiveMailJob.h"

// SEAM: the receive job's body arrives with the receive job itself; until
// then a receive job does nothing and reports that it did not start.
int ReceiveMailJob(MailJob&) { return 0; }
