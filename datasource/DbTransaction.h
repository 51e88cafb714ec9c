#pragma once
// A unit of statements on a connection that is kept whole or not at all:
// from construction the connection stops committing each statement, Commit
// makes them lasting, and an object ended without Commit rolls them back.
// Either way the connection commits each statement again afterwards.
class CDbConnection;

class DbTransaction {
 public:
  explicit DbTransaction(CDbConnection& connection);
  ~DbTransaction();
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;

  // False when the driver could not start the unit (statements then commit one by one).
  bool Started() const { return started_; }
  // True when the statements are now lasting.
  bool Commit();

 private:
  void End(bool commit);
  CDbConnection& connection_;
  bool started_ = false;
  bool ended_ = false;
  bool committed_ = false;
};
