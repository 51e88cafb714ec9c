/*
 * Allocates a separate condition list for each new options object; the other fields take their
 * declared initial values.
 */
#include "project/RuleOptions.h"

#include "project/CompoundRuleList.h"

RuleOptions::RuleOptions() : conditions(new CompoundRuleList) {}
