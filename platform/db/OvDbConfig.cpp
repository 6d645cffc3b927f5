#include "platform/db/OvDbConfig.h"

#include "platform/core/OvExceptions.h"
#include "platform/db/InstallRoot.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

struct Setting
{
    const char *iniKey;
    const char *envName;
    const char *option;     // command-line option name, null when none
    const char *valueName;
    const char *help;
};

// One row per setting; the order is also the order of --help.
const Setting kSettings[] = {
    {"Engine", "VELCU_DB_ENGINE", "db-engine", "motore", "Motore del database: sqlite o postgres."},
    {"Path", "VELCU_DB_PATH", "db-path", "file", "File del database SQLite."},
    {"Host", "VELCU_DB_HOST", "db-host", "host", "Server PostgreSQL."},
    {"Port", "VELCU_DB_PORT", "db-port", "porta", "Porta del server PostgreSQL."},
    {"Name", "VELCU_DB_NAME", "db-name", "nome", "Nome del database PostgreSQL."},
    {"User", "VELCU_DB_USER", "db-user", "utente", "Utente PostgreSQL."},
    {"Options", "VELCU_DB_OPTIONS", "db-options", "opzioni", "Opzioni del driver (chiave=valore;...)."},
    {"Password", "VELCU_DB_PASSWORD", nullptr, nullptr, nullptr},
};

const char *const kConfigOption = "db-config";

struct Layered
{
    QString value;
    QString origin;   // for messages: where the value came from
    bool set = false;
};

void apply(TOvDbConfig &cfg, const QString &key, const Layered &v, const QString &iniDir)
{
    if (!v.set)
        return;
    if (key == QLatin1String("Engine")) {
        cfg.engine = TOvDbConfig::parseEngine(v.value, v.origin);
    } else if (key == QLatin1String("Path")) {
        QString p = v.value.trimmed();
        if (!p.isEmpty() && QDir::isRelativePath(p))
            p = QDir(iniDir.isEmpty() ? QDir::currentPath() : iniDir).absoluteFilePath(p);
        cfg.path = p.isEmpty() ? QString() : QDir::cleanPath(p);
    } else if (key == QLatin1String("Host")) {
        cfg.host = v.value.trimmed();
    } else if (key == QLatin1String("Port")) {
        bool ok = false;
        const int port = v.value.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw EOvError(QStringLiteral("Porta del database non valida: \"%1\" (%2).")
                               .arg(v.value, v.origin));
        cfg.port = port;
    } else if (key == QLatin1String("Name")) {
        cfg.database = v.value.trimmed();
    } else if (key == QLatin1String("User")) {
        cfg.user = v.value.trimmed();
    } else if (key == QLatin1String("Options")) {
        TOvDriverOptions::refusePassword(v.value, v.origin);
        cfg.connectOptions = v.value.trimmed();
    } else if (key == QLatin1String("Password")) {
        cfg.password = v.value;
    }
}

// The value as written: QSettings reads "a, b" as a list of two.
QString iniText(const QSettings &ini, const QString &key)
{
    const QVariant v = ini.value(key);
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

QString iniPassword(const QString &file, QSettings &ini)
{
    const QString pw = iniText(ini, QStringLiteral("Database/Password"));
    if (pw.isEmpty())
        return pw;
    if (QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
        throw EOvError(QStringLiteral("Il file di configurazione \"%1\" contiene la password del database "
                                      "ma è leggibile da altri utenti: limitarne i permessi "
                                      "(chmod 600) oppure indicare la password nella variabile "
                                      "VELCU_DB_PASSWORD.").arg(file));
    return pw;
}

}

QString TOvDbConfig::engineName() const
{
    return isSQLite() ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

QString TOvDbConfig::driverName() const
{
    return isSQLite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString TOvDbConfig::effectiveUser() const
{
    if (!user.isEmpty())
        return user;
    const QString pgUser = qEnvironmentVariable("PGUSER");
    if (!pgUser.isEmpty())
        return pgUser;
    return qEnvironmentVariable("USER");
}

QString TOvDbConfig::describe() const
{
    if (isSQLite())
        return path;
    return QStringLiteral("%1@%2:%3/%4").arg(effectiveUser(), host).arg(port).arg(database);
}

QString TOvDbConfig::workingDatabaseLine() const
{
    if (isSQLite())
        return QStringLiteral("Database: SQLite, file %1").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("Database: PostgreSQL, server %1:%2, database %3, utente %4")
        .arg(host)
        .arg(port)
        .arg(database, effectiveUser());
}

TOvDbEngine TOvDbConfig::parseEngine(const QString &text, const QString &origin)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("sqlite") || t == QLatin1String("sqlite3") || t == QLatin1String("qsqlite"))
        return TOvDbEngine::SQLite;
    if (t == QLatin1String("postgres") || t == QLatin1String("postgresql") || t == QLatin1String("pg")
        || t == QLatin1String("qpsql"))
        return TOvDbEngine::PostgreSQL;
    throw EOvError(QStringLiteral("Motore di database sconosciuto: \"%1\" (%2). Valori ammessi: sqlite, postgres.")
                       .arg(text, origin));
}

QString TOvDbConfig::defaultSqlitePath()
{
    return InstallRoot::usrDir() + QStringLiteral("/velcu-demo.sqlite");
}

QString TOvDbConfig::defaultIniFile()
{
    return InstallRoot::iniFile();
}

namespace TOvDbOptions {

void addTo(QCommandLineParser &parser)
{
    for (const Setting &s : kSettings) {
        if (!s.option)
            continue;
        parser.addOption(QCommandLineOption(QString::fromLatin1(s.option), QString::fromUtf8(s.help),
                                            QString::fromLatin1(s.valueName)));
    }
    parser.addOption(QCommandLineOption(QString::fromLatin1(kConfigOption),
                                        QStringLiteral("File di configurazione (predefinito: bin/velcu.ini, o velcu.ini "
                                                       "nella cartella dei dati dell'utente per il programma installato)."),
                                        QStringLiteral("file")));
}

TOvDbConfig resolve(const QCommandLineParser *parser, const QProcessEnvironment &env)
{
    auto optionSet = [parser](const char *name) {
        // isSet() on an option the parser does not know only warns; ask only for ours.
        return parser && parser->optionNames().contains(QString::fromLatin1(name));
    };

    TOvDbConfig cfg;
    cfg.path = TOvDbConfig::defaultSqlitePath();
    cfg.host = QStringLiteral("localhost");
    cfg.database = QStringLiteral("velcu");

    // Which ini: command line, then environment, then the default beside the program.
    QString iniFile;
    bool explicitIni = false;
    if (optionSet(kConfigOption)) {
        iniFile = parser->value(QString::fromLatin1(kConfigOption));
        explicitIni = true;
    } else if (!env.value(QStringLiteral("VELCU_DB_CONFIG")).isEmpty()) {
        iniFile = env.value(QStringLiteral("VELCU_DB_CONFIG"));
        explicitIni = true;
    } else {
        iniFile = TOvDbConfig::defaultIniFile();
    }

    if (QFileInfo::exists(iniFile)) {
        iniFile = QFileInfo(iniFile).absoluteFilePath();
        TOvIniFile::check(iniFile);
        QSettings ini(iniFile, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            throw EOvError(QStringLiteral("Il file di configurazione \"%1\" non è leggibile.").arg(iniFile));
        cfg.iniFile = iniFile;
        const QString origin = QStringLiteral("file %1").arg(iniFile);
        for (const Setting &s : kSettings) {
            const QString key = QString::fromLatin1(s.iniKey);
            const QString fullKey = QStringLiteral("Database/") + key;
            if (!ini.contains(fullKey))
                continue;
            Layered v;
            v.set = true;
            v.origin = origin;
            v.value = key == QLatin1String("Password") ? iniPassword(iniFile, ini) : iniText(ini, fullKey);
            apply(cfg, key, v, InstallRoot::dataRoot());
        }
    } else if (explicitIni) {
        throw EOvError(QStringLiteral("File di configurazione non trovato: \"%1\".").arg(iniFile));
    }

    // PGPASSWORD is the weaker of the two password variables.
    if (env.contains(QStringLiteral("PGPASSWORD")) && !env.value(QStringLiteral("PGPASSWORD")).isEmpty())
        cfg.password = env.value(QStringLiteral("PGPASSWORD"));
    for (const Setting &s : kSettings) {
        const QString name = QString::fromLatin1(s.envName);
        if (!env.contains(name) || env.value(name).isEmpty())
            continue;
        Layered v{env.value(name), QStringLiteral("variabile %1").arg(name), true};
        apply(cfg, QString::fromLatin1(s.iniKey), v, QString());
    }

    if (parser) {
        for (const Setting &s : kSettings) {
            if (!s.option || !optionSet(s.option))
                continue;
            const QString opt = QString::fromLatin1(s.option);
            Layered v{parser->value(opt), QStringLiteral("opzione --%1").arg(opt), true};
            apply(cfg, QString::fromLatin1(s.iniKey), v, QString());
        }
    }
    return cfg;
}

}

namespace TOvDriverOptions {

QList<TOvDriverOption> parse(const QString &input)
{
    // What QPSQL hands to libpq: every ';' a blank, inside quotes too.
    QString text = input;
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    QList<TOvDriverOption> options;
    const qsizetype n = text.size();
    auto blank = [&text](qsizetype k) { return text.at(k).isSpace(); };
    qsizetype i = 0;
    while (i < n) {
        if (blank(i)) {
            ++i;
            continue;
        }
        TOvDriverOption o;
        const qsizetype start = i;
        while (i < n && text.at(i) != QLatin1Char('=') && !blank(i))
            ++i;
        o.key = text.mid(start, i - start);
        qsizetype j = i;
        while (j < n && blank(j))
            ++j;
        if (j >= n || text.at(j) != QLatin1Char('=')) {
            options << o; // a bare word: a flag for QSQLITE, an error for libpq
            i = j;
            continue;
        }
        o.hasValue = true;
        i = j + 1;
        while (i < n && blank(i))
            ++i;
        const bool quoted = i < n && text.at(i) == QLatin1Char('\'');
        if (quoted)
            ++i;
        while (i < n) {
            const QChar c = text.at(i);
            if (quoted ? c == QLatin1Char('\'') : c.isSpace())
                break;
            if (c == QLatin1Char('\\')) {
                ++i;
                if (i < n)
                    o.value += text.at(i++);
                continue;
            }
            o.value += c;
            ++i;
        }
        if (quoted && i < n)
            ++i; // the closing quote; the next keyword may follow at once
        options << o;
    }
    return options;
}

namespace {

bool secretKeyword(const QString &key)
{
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || key.contains(QLatin1String("passfile"), Qt::CaseInsensitive);
}

// postgresql://user:secret@host/...
bool uriWithPassword(const QString &text)
{
    static const QRegularExpression uri(QStringLiteral("postgres(ql)?://[^@/?#\\s]*:[^@/?#\\s]*@"),
                                        QRegularExpression::CaseInsensitiveOption);
    return uri.match(text).hasMatch();
}

// The carrier as it may be shown: a keyword, never a value.
QString nameOf(const QString &key)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return word.match(key).hasMatch() ? key : QStringLiteral("indirizzo di connessione");
}

QString carrier(const QString &text, int depth)
{
    for (const TOvDriverOption &o : parse(text)) {
        if (secretKeyword(o.key) || uriWithPassword(o.key))
            return nameOf(o.key);
        if (!o.hasValue)
            continue;
        // A value read again as options (dbname may be a whole connection
        // string or URI) must not carry one either.
        if (uriWithPassword(o.value))
            return nameOf(o.key);
        if (depth < 4 && o.value.contains(QLatin1Char('=')) && !carrier(o.value, depth + 1).isEmpty())
            return nameOf(o.key);
    }
    return QString();
}

} // namespace

QString passwordCarrier(const QString &text)
{
    return carrier(text, 0);
}

void refusePassword(const QString &text, const QString &origin)
{
    const QString name = passwordCarrier(text);
    if (name.isEmpty())
        return;
    throw EOvError(QStringLiteral("Le opzioni del driver (%1) non possono contenere la password del database "
                                  "né un file di password (\"%2\"): indicarla nella variabile "
                                  "VELCU_DB_PASSWORD.").arg(origin, name));
}

} // namespace TOvDriverOptions

namespace TOvIniFile {

namespace {

struct Section
{
    const char *name;
    QStringList keys;
};

// Every section and key the program reads from its ini. [FileTelematico]
// holds the software producer's tax code, read by the supply.
const QList<Section> &sections()
{
    static const QList<Section> list = [] {
        QList<Section> l;
        QStringList db;
        for (const Setting &s : kSettings)
            db << QString::fromLatin1(s.iniKey);
        l.append({"Database", db});
        l.append({"FileTelematico", {QStringLiteral("CodiceFiscaleProduttore")}});
        return l;
    }();
    return list;
}

QString sectionList()
{
    QStringList names;
    for (const Section &s : sections())
        names << QStringLiteral("[%1]").arg(QLatin1String(s.name));
    return names.join(QStringLiteral(", "));
}

int editDistance(const QString &a, const QString &b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            const bool same = a.at(i - 1).toLower() == b.at(j - 1).toLower();
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (forse [Database])" when `word` is a known name mistyped (case, or a
// letter or two).
QString hint(const QString &word, const QStringList &known, const QString &pattern)
{
    QString best;
    int bestDistance = 3;
    for (const QString &k : known) {
        const int d = editDistance(word, k);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best.isEmpty() ? QString() : QStringLiteral(" (forse %1)").arg(pattern.arg(best));
}

} // namespace

void check(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EOvError(QStringLiteral("Il file di configurazione \"%1\" non è leggibile.").arg(file));
    const QList<QByteArray> lines = f.readAll().split('\n');
    auto fail = [&file](int line, const QString &what) {
        throw EOvError(QStringLiteral("File di configurazione \"%1\", riga %2: %3").arg(file).arg(line).arg(what));
    };
    QStringList sectionNames;
    for (const Section &s : sections())
        sectionNames << QLatin1String(s.name);
    const Section *current = nullptr;
    bool outside = true; // before any section: QSettings's [General]
    bool continued = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (continued) { // the value of the line before goes on
            continued = line.endsWith(QLatin1Char('\\'));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                fail(i + 1, QStringLiteral("riga non leggibile: una sezione si scrive tra parentesi quadre, "
                                           "per esempio [Database]."));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            outside = false;
            for (const Section &s : sections())
                if (name == QLatin1String(s.name))
                    current = &s;
            if (!current)
                fail(i + 1, QStringLiteral("sezione sconosciuta [%1]%2. Sezioni ammesse: %3.")
                                .arg(name, hint(name, sectionNames, QStringLiteral("[%1]")), sectionList()));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            fail(i + 1, QStringLiteral("riga non leggibile: attese una sezione tra parentesi quadre, una riga "
                                       "chiave=valore, un commento che inizia con ; oppure una riga vuota."));
        const QString key = line.left(eq).trimmed();
        if (outside)
            fail(i + 1, QStringLiteral("la chiave \"%1\" non è in nessuna sezione. Sezioni ammesse: %2.")
                            .arg(key, sectionList()));
        if (!current->keys.contains(key))
            fail(i + 1, QStringLiteral("chiave sconosciuta \"%1\" nella sezione [%2]%3. Chiavi ammesse: %4.")
                            .arg(key, QLatin1String(current->name), hint(key, current->keys, QStringLiteral("\"%1\"")),
                                 current->keys.join(QStringLiteral(", "))));
        continued = line.endsWith(QLatin1Char('\\'));
    }
}

} // namespace TOvIniFile
