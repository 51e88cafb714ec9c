/*
 * Gives each default-constructed RuleOptions a newly allocated condition list.
 */
#include "rules/RuleOptions.h"

#include "rules/CompoundRuleList.h"

RuleOptions::RuleOptions() : conditions(new CompoundRuleList) {}
