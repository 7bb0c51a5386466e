#pragma once
// One behavioural suite of the SQL layer for every back end. A back end's test
// executable links the object library dbaccess_behaviour and instantiates
//   INSTANTIATE_TEST_SUITE_P(MyBackEnd, SQLBehaviour,
//                            ::testing::ValuesIn(MyTargets()), SQLBehaviourName);
// Each target makes a fresh server with the fixture tables below, registers
// its back end (SQLRegisterBackEnd) and says how to log on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SQLValue.h"

// A server the suite runs against, fresh for every test.
class SQLBehaviourServer {
 public:
  virtual ~SQLBehaviourServer() = default;
  // Runs fixture SQL outside the layer (DDL, the M_SEQUENCE rows, checks).
  virtual void Exec(const std::string& sql) = 0;
  virtual int64_t QueryInt(const std::string& sql) = 0;
};

struct SQLBehaviourTarget {
  std::string name;  // a test-name suffix: letters and digits
  SQLDbms dbms = SQLDbms::SqlServer;
  std::string user, password, dataSource, database;
  // Column types of the fixture DDL on this server.
  std::string intType = "INTEGER", textType = "VARCHAR", doubleType = "FLOAT", dateType = "DATETIME";
  // Makes a fresh server with its back end registered. The suite then creates
  //   T_ITEM (ITEMID int primary key, NAME text(30) NOT NULL, QTY double,
  //           STAMP date, CODE int) and M_SEQUENCE rows as it needs them,
  // where M_SEQUENCE (TABLENAME text, CURVAL numeric) must already exist.
  std::function<std::unique_ptr<SQLBehaviourServer>()> makeServer;
};

class SQLBehaviour : public ::testing::TestWithParam<SQLBehaviourTarget> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A connected main connection (with its child), autocommit off.
  class SQLConnection& Connection();
  void SetSequence(const std::string& table, int32_t curval);

  std::unique_ptr<SQLBehaviourServer> server_;
  std::unique_ptr<class SQLConnection> connection_;
};

void PrintTo(const SQLBehaviourTarget& target, std::ostream* os);
std::string SQLBehaviourName(const ::testing::TestParamInfo<SQLBehaviourTarget>& info);
