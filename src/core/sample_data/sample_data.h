#pragma once

class DbSession;

/// The demonstration organisation of Sample mode: 10 relationships, 5 regions, 20 members and
/// 84 family members, the same on every run. Every name in it is invented.
class SampleData
{
public:
    /// Fills empty tables. The caller runs it inside one transaction, so a failure leaves nothing.
    static void seed(DbSession& session);
};
