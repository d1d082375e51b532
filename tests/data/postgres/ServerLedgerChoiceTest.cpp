// What is kept and shown of the text naming a server ledger: a text libpq cannot read
// is never kept nor shown whole (which part is wrong is said, every secret masked),
// one that opened a ledger is kept without any secret libpq knows of, one that did not
// open is not kept.
#include "data/Connection.h"
#include "data/Ledger.h"
#include "data/postgres/Conninfo.h"
#include "platform/Settings.h"
#include "tests/data/postgres/ServerFixture.h"
#include "tests/support/LedgerEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using testing_support::LedgerEnvironment;
using testing_support::ScopedVariable;

namespace {

QByteArray settingsText(const LedgerEnvironment& env)
{
    QFile file(env.configHome() + QStringLiteral("/Marlowick/Tallyfold.conf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the chosen ledger as the program does; answers the refusal ("" when it opened).
QString openChosen()
{
    data::createConnection();
    try {
        data::connection().Open(data::connectionString());
        return {};
    } catch (const platform::DbError& e) {
        return e.description();
    }
}

struct Unreadable {
    const char* conninfo;
    const char* secret;   // what must never be shown
    const char* wrong;    // what the message names as wrong
};

class UnreadableConninfo : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableConninfo, IsNeitherKeptNorShownWholeAndSaysWhichPartIsWrong)
{
    LedgerEnvironment env;
    ScopedVariable variable("TALLYFOLD_LEDGER");
    const Unreadable c = GetParam();
    data::chooseLedger(QString::fromUtf8(c.conninfo), true);
    const QString refusal = openChosen();
    data::releaseConnection();
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_FALSE(refusal.contains(QString::fromUtf8(c.secret))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.wrong))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("*****"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("cannot be reached"))) << refusal.toStdString();
    EXPECT_FALSE(settingsText(env).contains("Ledger")) << settingsText(env).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Server, UnreadableConninfo,
    ::testing::Values(Unreadable{"postgresql://ann:my%20secret@db.example/household?passwrd=x", "secret", "passwrd"},
                      Unreadable{"postgresql://ann:my%zzsecret@db.example/household", "secret", "percent"},
                      Unreadable{"host=db.example passwrd='my secret' dbname=household", "secret", "passwrd"},
                      Unreadable{"host=db.example dbname=household password='my secret", "secret", "unterminated"},
                      Unreadable{"host=db.example sslpassword=my secret", "secret", "missing \"=\""}));

TEST(ServerLedgerChoice, OneThatOpenedIsKeptWithoutItsSecretsAndOneThatDidNotIsNot)
{
    LedgerEnvironment env;
    ScopedVariable variable("TALLYFOLD_LEDGER");
    const QString database = testing_support::freshPgDatabase();
    testing_support::sharedPgServer().run(QStringLiteral("create table other (x int)"), database);

    // The server lets the socket in without a password: these are given and not needed.
    const QString secrets = QStringLiteral(" password='s3cr et' sslpassword='k3y phrase'");
    data::chooseLedger(testing_support::conninfoOf(QStringLiteral("no_such_database")) + secrets, true);
    EXPECT_FALSE(openChosen().isEmpty());
    data::releaseConnection();
    data::chooseLedger(testing_support::conninfoOf(database) + secrets, true);
    EXPECT_FALSE(openChosen().isEmpty());   // a database holding other tables: no ledger
    data::releaseConnection();
    EXPECT_FALSE(settingsText(env).contains("Ledger"));

    const QString ledger = testing_support::freshPgDatabase();
    data::setUserAsker([](const QString&) { return true; }, {});   // Yes, make it a ledger
    data::chooseLedger(testing_support::conninfoOf(ledger) + secrets, true);
    EXPECT_EQ(openChosen(), QString());
    data::releaseConnection();
    data::setUserAsker({}, {});
    const QByteArray text = settingsText(env);
    EXPECT_TRUE(text.contains(ledger.toUtf8())) << text.toStdString();
    EXPECT_FALSE(text.contains("s3cr")) << text.toStdString();
    EXPECT_FALSE(text.contains("k3y")) << text.toStdString();
    EXPECT_EQ(QFile::permissions(env.configHome() + QStringLiteral("/Marlowick/Tallyfold.conf")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // What libpq holds secret is its own word, not a list of ours.
    EXPECT_TRUE(data::postgres::isSecretKeyword(QStringLiteral("password")));
    EXPECT_TRUE(data::postgres::isSecretKeyword(QStringLiteral("sslpassword")));
    EXPECT_FALSE(data::postgres::isSecretKeyword(QStringLiteral("passfile")));
    EXPECT_FALSE(data::postgres::isSecretKeyword(QStringLiteral("host")));
}

} // namespace
