/*
 * Brackets statements in one ODBC transaction: the constructor switches autocommit off, and End,
 * shared by Commit and the destructor, finishes the work once and switches it on again.
 */
#include "datasource/DbTransaction.h"

#include <sql.h>
#include <sqlext.h>

#include "datasource/CDbConnection.h"

namespace {
SQLRETURN SetAutoCommit(CDbConnection& connection, bool on) {
  return SQLSetConnectAttr(connection.odbc->Get(), SQL_ATTR_AUTOCOMMIT,
                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
}
bool Succeeded(SQLRETURN code) { return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO; }
}  // namespace

DbTransaction::DbTransaction(CDbConnection& connection) : connection_(connection) {
  // Without a connected handle this stays false, and Commit and End do nothing.
  started_ = connection_.odbc && connection_.odbc->Connected() && Succeeded(SetAutoCommit(connection_, false));
}

DbTransaction::~DbTransaction() { End(false); }

bool DbTransaction::Commit() {
  if (!started_ || ended_) return false;
  End(true);
  return committed_;
}

void DbTransaction::End(bool commit) {
  if (!started_ || ended_) return;
  ended_ = true;
  committed_ =
      Succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_.odbc->Get(), commit ? SQL_COMMIT : SQL_ROLLBACK)) && commit;
  // A refused commit is rolled back first, because switching autocommit on would commit what is
  // still open.
  if (!committed_ && commit) SQLEndTran(SQL_HANDLE_DBC, connection_.odbc->Get(), SQL_ROLLBACK);
  // The cursors opened in a unit of work rolled back end with it.
  if (!committed_) connection_.odbc->NoteFailure();
  SetAutoCommit(connection_, true);
}
