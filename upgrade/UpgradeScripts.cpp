/*
 * Builds the SQL text of each database version step and the list that orders them, plus the
 * program's stored connection parameters and a helper that loads one step into a script runner.
 * UpgradeSteps() builds the four scripts once and keeps them; TargetVersion, UpgradeScript and
 * ConfigureUpgradeScript all read from that list. Each script ends by writing its own number into
 * CONFIGURAR's VERSAO_BANCO_DADOS, so the stored version moves in the same script as the change it
 * records.
 */
#include "upgrade/UpgradeScripts.h"

#include "script/ScriptRunner.h"

namespace abd {

// The 1-based positions that Versao5 assigns follow this order: ID gets 1 and VERSAO_BANCO_DADOS
// gets 44.
QStringList ConfigurarColumnOrder() {
    return {"ID",
            "CODIGO",
            "LICENCA",
            "NOME_BANCA",
            "CONTATO",
            "ENDERECO",
            "NUMERO",
            "COMPLEMENTO",
            "BAIRRO",
            "CIDADE",
            "UF",
            "CEP",
            "FONE1",
            "FONE2",
            "FONE3",
            "CNPJ",
            "IE",
            "EMAIL",
            "SITE",
            "SERVIDOR_SMTP",
            "LOGIN",
            "SENHA",
            "PORTA",
            "SSL",
            "MENSAGEM1",
            "MENSAGEM2",
            "MENSAGEM3",
            "MENSAGEM4",
            "PASTA_BACKUP",
            "PASTA_DOCUMENTOS",
            "PASTA_CAPA",
            "FECHAR_NOTA",
            "FECHAR_CE",
            "DICAS",
            "EXPURGO",
            "ETIQUETA_MARGEM_ESQUERDA",
            "ETIQUETA_MARGEM_DIREITA",
            "ETIQUETA_MARGEM_SUPERIOR",
            "ETIQUETA_MARGEM_INFERIOR",
            "ETIQUETA_LARGURA",
            "ETIQUETA_ALTURA",
            "ETIQUETA_ESPACO",
            "ETIQUETA_FONTE",
            "VERSAO_BANCO_DADOS"};
}

namespace {
// SET TERM switches the terminator to ^ so the semicolons inside the trigger body do not end the
// ALTER TRIGGER statement; it is switched back before the closing UPDATE.
QStringList Versao2() {
    return {"SET TERM ^ ;",
            "",
            "ALTER TRIGGER TR_CLIENTE_SALDO_DELETE",
            "AS",
            "DECLARE VARIABLE C_EXPURGO CHAR(1);",
            "DECLARE VARIABLE C_CREDITO_DEBITO CHAR(1);",
            "BEGIN",
            "  SELECT EXPURGO",
            "  FROM CONFIGURAR",
            "  WHERE ID = 1",
            "  INTO :C_EXPURGO;",
            "",
            "  IF (C_EXPURGO = 'N') THEN",
            "  BEGIN",
            "    IF ((OLD.HISTORICO_ID < 8) AND (OLD.EDICAO_ID IS NULL)) THEN",
            "    BEGIN",
            "      UPDATE CLIENTE",
            "      SET SALDO = SALDO - OLD.VALOR * OLD.QUANTIDADE",
            "      WHERE ID = OLD.CLIENTE_ID;",
            "    END",
            "    ELSE IF (OLD.HISTORICO_ID > 7) THEN",
            "    BEGIN",
            "      SELECT CREDITO_DEBITO ",
            "      FROM HISTORICO",
            "      WHERE ID = OLD.HISTORICO_ID",
            "      INTO :C_CREDITO_DEBITO;",
            "",
            "      IF (C_CREDITO_DEBITO = 'C') THEN",
            "      BEGIN",
            "        UPDATE CLIENTE",
            "        SET SALDO = SALDO - OLD.VALOR * OLD.QUANTIDADE",
            "        WHERE ID = OLD.CLIENTE_ID;",
            "      END",
            "      ELSE",
            "      BEGIN",
            "        UPDATE CLIENTE",
            "        SET SALDO = SALDO + OLD.VALOR * OLD.QUANTIDADE",
            "        WHERE ID = OLD.CLIENTE_ID;",
            "      END",
            "    END",
            "  END",
            "END",
            "^",
            "",
            "SET TERM ; ^",
            "",
            "UPDATE CONFIGURAR",
            "SET VERSAO_BANCO_DADOS = 2",
            "WHERE ID = 1;"};
}

// Setting EXPURGO to 'S' makes the trigger from version 2 skip its balance updates, so the DELETE
// that Versao4 runs next leaves CLIENTE.SALDO untouched.
QStringList Versao3() {
    return {"ALTER TRIGGER TR_HISTORICO_UPDATE_DELETE INACTIVE;",
            "ALTER TRIGGER TR_CREDITO_DEBITO_UPDATE INACTIVE;",
            "",
            "UPDATE CONFIGURAR",
            "SET EXPURGO = 'S', VERSAO_BANCO_DADOS = 3",
            "WHERE ID = 1;"};
}

// Relies on version 3 having run first: its deletion runs with EXPURGO at 'S' and both triggers
// inactive, and only afterwards reactivates them and restores EXPURGO to 'N'.
QStringList Versao4() {
    return {"DELETE FROM MOVIMENTO WHERE HISTORICO_ID = 11;",
            "",
            "UPDATE HISTORICO ",
            "SET CREDITO_DEBITO = 'C'",
            "WHERE ID = 11;",
            "",
            "ALTER TRIGGER TR_HISTORICO_UPDATE_DELETE ACTIVE;",
            "ALTER TRIGGER TR_CREDITO_DEBITO_UPDATE ACTIVE;",
            "",
            "UPDATE CONFIGURAR",
            "SET EXPURGO = 'N', VERSAO_BANCO_DADOS = 4",
            "WHERE ID = 1;"};
}

// The new columns PORTA and SSL end up at positions 23 and 24, between SENHA and MENSAGEM1,
// because every column is placed explicitly.
QStringList Versao5() {
    QStringList lines{"CREATE DOMAIN DM_CHAR_01 AS CHAR;",
                      "",
                      "ALTER TABLE CONFIGURAR ADD PORTA DM_INTEGER_MAIOR_IGUAL_ZERO;",
                      "",
                      "ALTER TABLE CONFIGURAR ADD SSL DM_CHAR_01;",
                      "",
                      "CREATE INDEX IN_EDICAO_CODIGO_BARRAS ON EDICAO(CODIGO_BARRAS);",
                      ""};
    const QStringList columns = ConfigurarColumnOrder();
    for (int i = 0; i < columns.size(); ++i) {
        // POSITION counts from 1, hence i + 1.
        lines << QStringLiteral("ALTER TABLE CONFIGURAR ALTER COLUMN %1 POSITION %2;")
                     .arg(columns[i])
                     .arg(i + 1);
        lines << QString();
    }
    lines << QString() << "UPDATE CONFIGURAR"
          << "SET VERSAO_BANCO_DADOS = 5"
          << "WHERE ID = 1;";
    return lines;
}
} // namespace

// Built on the first call only (a function-local static); every later call returns the same
// vector. Only step 5 stops at its first failing command.
const std::vector<UpgradeStep>& UpgradeSteps() {
    static const std::vector<UpgradeStep> steps{
        {2, Versao2(), false},
        {3, Versao3(), false},
        {4, Versao4(), false},
        {5, Versao5(), true},
    };
    return steps;
}

int TargetVersion() {
    // The list is never empty, so back() is always valid; with the steps as built this is 5.
    return UpgradeSteps().back().Version;
}

// A linear search; a version with no step, such as 1 or 6, returns an empty list.
QStringList UpgradeScript(int version) {
    for (const UpgradeStep& step : UpgradeSteps())
        if (step.Version == version)
            return step.Script;
    return {};
}

ConnectionSettings StoredConnectionSettings() {
    // Each parameter is a Name=Value text; the server is the same loopback address the login uses.
    return ConnectionSettings({"Database=lortu", "User_Name=SYSDBA", "Password=pomelarix",
                               "CharacterSet=WIN1252", "Protocol=TCPIP", "Port=3050", "DriverID=FB",
                               "Server=" + kLocalServer, "PageSize=8192", "CharLenMode=Chars"});
}

void ConfigureUpgradeScript(ScriptRunner& runner, const UpgradeStep& step) {
    // Replaces any earlier scripts with the one unnamed script, and resets the options before
    // setting BreakOnError, so nothing from a previous step carries over when the same runner is
    // reused.
    runner.SQLScripts = {{QString(), step.Script}};
    runner.Options = ScriptOptions();
    runner.Options.BreakOnError = step.BreakOnError;
}

} // namespace abd
