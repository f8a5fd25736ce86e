<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>FailureAdvice</name>
    <message>
        <source>Считыватель на порту %1 не подтвердил сохранение настроек: проверьте его питание и подключение и запишите настройки снова.</source>
        <translation>The reader on port %1 did not confirm storing the settings: check its power and connection, and write the settings again.</translation>
    </message>
    <message>
        <source>Считыватель на порту %1 не подтвердил настройку %2: проверьте его питание и подключение и запишите настройки снова.</source>
        <translation>The reader on port %1 did not confirm the setting %2: check its power and connection, and write the settings again.</translation>
    </message>
    <message>
        <source>Загрузчик считывателя на порту %1 не ответил: выключите и снова включите питание считывателя, затем запустите загрузку прошивки снова.</source>
        <translation>The boot-loader of the reader on port %1 did not answer: switch the reader&apos;s power off and on again, then start the firmware update again.</translation>
    </message>
    <message>
        <source>Считыватель на порту %1 ждёт прошивку в загрузчике: проверьте его питание и подключение и запустите загрузку прошивки снова.</source>
        <translation>The reader on port %1 waits for firmware in its boot-loader: check its power and connection, and start the firmware update again.</translation>
    </message>
    <message>
        <source>«%1»</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>Считыватель на порту %1 не ответил за %2 с: проверьте, включено ли его питание, к этому ли порту он подключён и не занят ли порт другой программой.</source>
        <translation>The reader on port %1 did not answer within %2 s: check that it is powered, that it is connected to this port, and that no other program is using the port.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vantrel  Конфигуратор</source>
        <translation>Vantrel Configurator</translation>
    </message>
    <message>
        <source>COM порт:</source>
        <translation>COM port:</translation>
    </message>
    <message>
        <source>Прошивка</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Прочитать</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Режим совместимости</source>
        <translation>Compatibility mode</translation>
    </message>
    <message>
        <source>Загрузить</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Формат вывода</source>
        <translation>Output format</translation>
    </message>
    <message>
        <source>Тестовые данные:</source>
        <translation>Test data:</translation>
    </message>
    <message>
        <source>Строка формата:</source>
        <translation>Format string:</translation>
    </message>
    <message>
        <source>Аргументы:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>Карта убрана:</source>
        <translation>Card removed:</translation>
    </message>
    <message>
        <source>Результат:</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>Проверка</source>
        <translation>Check</translation>
    </message>
</context>
<context>
    <name>PortOpenMessage</name>
    <message>
        <source>Такого порта нет в системе (%1): проверьте имя порта и подключение считывателя.</source>
        <translation>No such port on this system (%1): check the port name and that the reader is connected.</translation>
    </message>
    <message>
        <source>Нет прав на порт (%1).</source>
        <translation>No permission to use the port (%1).</translation>
    </message>
    <message>
        <source>Нет прав на порт (%1): он доступен группе %2. Добавьте себя в группу командой sudo usermod -aG %2 $USER и войдите в систему заново.</source>
        <translation>No permission to use the port (%1): it is open to the group %2. Add yourself to the group with sudo usermod -aG %2 $USER and log in again.</translation>
    </message>
    <message>
        <source>Порт занят другой программой (%1): закройте её и повторите.</source>
        <translation>Another program holds the port (%1): close it and try again.</translation>
    </message>
    <message>
        <source>Причина: %1.</source>
        <translation>Cause: %1.</translation>
    </message>
    <message>
        <source>Сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ.</source>
        <translation>A network port is named tcp://HOST:PORT or rfc2217://HOST:PORT.</translation>
    </message>
    <message>
        <source>%1: узел не найден (%2): проверьте имя сервера портов.</source>
        <translation>%1: host unknown (%2): check the name of the device server.</translation>
    </message>
    <message>
        <source>%1: в соединении отказано (%2): проверьте номер порта и настройку сервера портов.</source>
        <translation>%1: connection refused (%2): check the port number and the device server&apos;s settings.</translation>
    </message>
    <message>
        <source>%1: порт занят другим клиентом сервера портов (сервер ответил «%2»): закройте другое подключение и повторите.</source>
        <translation>%1: in use by another client of the device server (it said “%2”): close the other connection and try again.</translation>
    </message>
    <message>
        <source>%1: сервер портов ответил «%2» и закрыл соединение.</source>
        <translation>%1: the device server said “%2” and closed the connection.</translation>
    </message>
    <message>
        <source>%1: сервер портов закрыл соединение без ответа.</source>
        <translation>%1: the device server closed the connection without a word.</translation>
    </message>
    <message>
        <source>%1: сервер портов закрыл соединение без ответа; порт TLS указывают как %2.</source>
        <translation>%1: the device server closed the connection without a word; a TLS port is named %2.</translation>
    </message>
    <message>
        <source>%1: это порт telnet (RFC 2217), а не простой TCP: укажите его как rfc2217://%1.</source>
        <translation>%1: a telnet (RFC 2217) port, not raw TCP: name it rfc2217://%1.</translation>
    </message>
    <message>
        <source>Нет прав на порт (%1): он доступен только своему владельцу %2. Откройте его от имени владельца или дайте доступ к нему правилом udev.</source>
        <translation>No permission to use the port (%1): only its owner %2 may open it. Open it as its owner, or grant access to it with a udev rule.</translation>
    </message>
    <message>
        <source>%1: нет ответа за %2 с: проверьте адрес, сеть и питание сервера портов.</source>
        <translation>%1: no answer within %2 s: check the address, the network and the device server&apos;s power.</translation>
    </message>
    <message>
        <source>Такого вида порта нет (%1): сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ, внутри TLS — tls://УЗЕЛ:ПОРТ или rfc2217+tls://УЗЕЛ:ПОРТ.</source>
        <translation>No such kind of port (%1): a network port is named tcp://HOST:PORT or rfc2217://HOST:PORT, inside TLS tls://HOST:PORT or rfc2217+tls://HOST:PORT.</translation>
    </message>
    <message>
        <source>Перед номером порта не указан узел: tcp://УЗЕЛ:ПОРТ.</source>
        <translation>No host before the port number: tcp://HOST:PORT.</translation>
    </message>
    <message>
        <source>«%1» — не имя узла и не адрес IPv4.</source>
        <translation>“%1” is not a host name or an IPv4 address.</translation>
    </message>
    <message>
        <source>[%1] — не адрес IPv6.</source>
        <translation>[%1] is not an IPv6 address.</translation>
    </message>
    <message>
        <source>Адрес IPv6 не закрыт скобкой «]»: tcp://[АДРЕС]:ПОРТ.</source>
        <translation>The IPv6 address has no closing “]”: tcp://[ADDRESS]:PORT.</translation>
    </message>
    <message>
        <source>Адрес IPv6 пишется в квадратных скобках: tcp://[::1]:ПОРТ.</source>
        <translation>An IPv6 address goes in square brackets: tcp://[::1]:PORT.</translation>
    </message>
    <message>
        <source>Не указан номер порта: tcp://УЗЕЛ:ПОРТ.</source>
        <translation>No port number: tcp://HOST:PORT.</translation>
    </message>
    <message>
        <source>Порт «%1» — не число.</source>
        <translation>Port “%1” is not a number.</translation>
    </message>
    <message>
        <source>Порт %1 вне диапазона %2-%3.</source>
        <translation>Port %1 is out of range %2-%3.</translation>
    </message>
    <message>
        <source>После номера порта лишнее «%1»: у сетевого порта нет пути.</source>
        <translation>“%1” after the port number: a network port has no path.</translation>
    </message>
    <message>
        <source>Слишком много открытых файлов (предел %1): закройте другие программы или поднимите предел (ulimit -n).</source>
        <translation>Too many open files (limit %1): close other programs or raise the limit (ulimit -n).</translation>
    </message>
    <message>
        <source>%1: сервер портов не поддерживает RFC 2217: укажите порт как tcp://%1.</source>
        <translation>%1: the device server does not speak RFC 2217: name the port tcp://%1.</translation>
    </message>
    <message>
        <source>%1: имя узла не удалось найти за %2 с: проверьте имя сервера портов и настройку DNS.</source>
        <translation>%1: the name lookup did not finish within %2 s: check the device server&apos;s name and the DNS settings.</translation>
    </message>
    <message>
        <source>%1: сервер портов не поддерживает RFC 2217 внутри TLS: укажите порт как %2.</source>
        <translation>%1: the device server does not speak RFC 2217 inside TLS: name the port %2.</translation>
    </message>
    <message>
        <source>%1: это порт telnet (RFC 2217) внутри TLS: укажите его как %2.</source>
        <translation>%1: a telnet (RFC 2217) port inside TLS: name it %2.</translation>
    </message>
</context>
<context>
    <name>SafeSave</name>
    <message>
        <source>Файл не сохранён: «%1» — не обычный файл (папка, канал или устройство). Выберите другое имя.</source>
        <translation>The file was not saved: &quot;%1&quot; is not a regular file (a folder, a pipe or a device). Choose another name.</translation>
    </message>
</context>
<context>
    <name>WindowMessages</name>
    <message>
        <source>Настройки не записаны: журнал объекта не принял строку о том, что будет отправлено. Считыватель сохраняет прежние настройки.</source>
        <translation>The settings were not written: the site&apos;s record did not take the line saying what was to be sent. The reader keeps its settings.</translation>
    </message>
    <message>
        <source>Ошибка установки формата.</source>
        <translation>Error setting the format.</translation>
    </message>
    <message>
        <source>Ошибка установки аргументов.</source>
        <translation>Error setting the arguments.</translation>
    </message>
    <message>
        <source>Ошибка установки NOC.</source>
        <translation>Error setting NOC.</translation>
    </message>
    <message>
        <source>Ошибка установки Wiegand.</source>
        <translation>Error setting Wiegand.</translation>
    </message>
    <message>
        <source>Ошибка установки режима совместимости.</source>
        <translation>Error setting the compatibility mode.</translation>
    </message>
    <message>
        <source>Ошибка установки byteorder.</source>
        <translation>Error setting byteorder.</translation>
    </message>
    <message>
        <source>Ошибка сохранения.</source>
        <translation>Error storing the settings.</translation>
    </message>
    <message>
        <source>Ошибка чтения формата.</source>
        <translation>Error reading the format.</translation>
    </message>
    <message>
        <source>Не выбран тип Wiegand.</source>
        <translation>No Wiegand type selected.</translation>
    </message>
    <message>
        <source>Слишком длинное значение: %1 (%2 байт, не более %3).</source>
        <translation>Value too long: %1 (%2 bytes, at most %3).</translation>
    </message>
    <message>
        <source>Поле «%1» содержит управляющий символ %2, который нельзя передать считывателю. Запишите его как %3 (обратная косая черта и %4).</source>
        <translation>The field “%1” holds the control character %2, which cannot be sent to the reader. Write it as %3 (backslash and %4).</translation>
    </message>
    <message>
        <source>Строка формата, %1</source>
        <translation>Format string, %1</translation>
    </message>
    <message>
        <source>Аргументы, %1</source>
        <translation>Arguments, %1</translation>
    </message>
    <message>
        <source>Карта убрана</source>
        <translation>Card removed</translation>
    </message>
    <message>
        <source>Порядок байт</source>
        <translation>Byte order</translation>
    </message>
    <message>
        <source>формат %1</source>
        <translation>%1 format</translation>
    </message>
    <message>
        <source>аргументы %1</source>
        <translation>%1 arguments</translation>
    </message>
    <message>
        <source>Это не файл настроек: файл слишком велик. Настройки не изменены.</source>
        <translation>This is not a settings file: the file is too large. The settings were not changed.</translation>
    </message>
    <message>
        <source>Это не файл настроек: в файле нет объекта JSON. Настройки не изменены.</source>
        <translation>This is not a settings file: the file holds no JSON object. The settings were not changed.</translation>
    </message>
    <message>
        <source>Это не файл настроек: в файле нет поля &quot;%1&quot;. Настройки не изменены.</source>
        <translation>This is not a settings file: the file has no member &quot;%1&quot;. The settings were not changed.</translation>
    </message>
    <message>
        <source>Ошибка в файле настроек: значение &quot;%1&quot; не целое число. Настройки не изменены.</source>
        <translation>Error in the settings file: the value of &quot;%1&quot; is not a whole number. The settings were not changed.</translation>
    </message>
    <message>
        <source>Ошибка в файле настроек: &quot;%1&quot; должно содержать пять строк. Настройки не изменены.</source>
        <translation>Error in the settings file: &quot;%1&quot; must hold five texts. The settings were not changed.</translation>
    </message>
    <message>
        <source>Ошибка в файле настроек: значение &quot;%1&quot; не строка. Настройки не изменены.</source>
        <translation>Error in the settings file: the value of &quot;%1&quot; is not a text. The settings were not changed.</translation>
    </message>
    <message>
        <source>Ошибка открытия файла %1</source>
        <translation>Error opening the file %1</translation>
    </message>
    <message>
        <source>Файл прошивки повреждён: он короче 4 байт.</source>
        <translation>The firmware file is damaged: it is shorter than 4 bytes.</translation>
    </message>
    <message>
        <source>Файл прошивки повреждён: длина в его конце меньше 4.</source>
        <translation>The firmware file is damaged: the length at its end is less than 4.</translation>
    </message>
    <message>
        <source>Файл прошивки повреждён: длина в его конце больше размера файла.</source>
        <translation>The firmware file is damaged: the length at its end is larger than the file.</translation>
    </message>
    <message>
        <source>Файл прошивки не содержит данных.</source>
        <translation>The firmware file holds no data.</translation>
    </message>
    <message>
        <source>Прошивка загружена.</source>
        <translation>Firmware loaded.</translation>
    </message>
    <message>
        <source>Загрузчик не отвечает.</source>
        <translation>The boot-loader does not answer.</translation>
    </message>
    <message>
        <source>Загрузчик ответил с опозданием: считыватель ждёт в загрузчике. Загрузите прошивку ещё раз (порт rfc2217:// измеряет настоящее время ответа).</source>
        <translation>The boot-loader answered late: the reader waits in its boot-loader. Load the firmware again (an rfc2217:// port measures the real answer time).</translation>
    </message>
    <message>
        <source>Связь с устройством потеряна на блоке %1.</source>
        <translation>The connection to the device was lost at block %1.</translation>
    </message>
    <message>
        <source>Блок %1 не подтверждён.</source>
        <translation>Block %1 was not acknowledged.</translation>
    </message>
    <message>
        <source>Связь с портом %1 потеряна.</source>
        <translation>The connection to port %1 was lost.</translation>
    </message>
    <message>
        <source>Настройки переданы считывателю, но не сохранены в его памяти.</source>
        <translation>The settings reached the reader but are not stored in its memory.</translation>
    </message>
    <message>
        <source>Считыватель получил настройки лишь частично, и они не сохранены в его памяти.</source>
        <translation>The reader got only part of the settings, and they are not stored in its memory.</translation>
    </message>
    <message>
        <source>Режим совместимости</source>
        <translation>Compatibility mode</translation>
    </message>
    <message>
        <source>Файл прошивки повреждён: он больше %1 МБ.</source>
        <translation>The firmware file is damaged: it is larger than %1 MiB.</translation>
    </message>
    <message>
        <source>%1: отпечаток «%2» не годится: нужны sha256: и 64 шестнадцатеричные цифры отпечатка сертификата.</source>
        <translation>%1: the pin “%2” will not do: it takes sha256: and the 64 hexadecimal digits of the certificate&apos;s fingerprint.</translation>
    </message>
    <message>
        <source>%1: для клиентского сертификата %2 не указан закрытый ключ.</source>
        <translation>%1: the client certificate %2 is given without its private key.</translation>
    </message>
    <message>
        <source>%1: для закрытого ключа %2 не указан клиентский сертификат.</source>
        <translation>%1: the private key %2 is given without its client certificate.</translation>
    </message>
    <message>
        <source>%1: файл %2 не читается (%3).</source>
        <translation>%1: cannot read %2 (%3).</translation>
    </message>
    <message>
        <source>%1: в файле %2 нет сертификата PEM.</source>
        <translation>%1: %2 holds no PEM certificate.</translation>
    </message>
    <message>
        <source>%1: в файле %2 нет закрытого ключа PEM.</source>
        <translation>%1: %2 holds no PEM private key.</translation>
    </message>
    <message>
        <source>%1: закрытый ключ %2 могут читать другие (права %3), и он не используется, пока доступен не только владельцу: выполните chmod 600 %2.</source>
        <translation>%1: the private key %2 may be read by others (mode %3), and it is not used until it is its owner&apos;s alone: run chmod 600 %2.</translation>
    </message>
    <message>
        <source>%1: закрытый ключ %2 защищён паролем, а пароль здесь не спрашивается: снимите пароль (openssl pkey -in %2 -out КОПИЯ.key) или возьмите копию ключа без пароля, сделанную для объекта, с правами 600.</source>
        <translation>%1: the private key %2 has a passphrase, and nothing here asks for one: remove it (openssl pkey -in %2 -out COPY.key) or use a copy without one made for the site, with mode 600.</translation>
    </message>
    <message>
        <source>%1: %2 — не закрытый ключ клиентского сертификата.</source>
        <translation>%1: %2 is not the private key of the client certificate.</translation>
    </message>
    <message>
        <source>%1: у Qt в этой системе нет поддержки TLS (модуль OpenSSL из libqt6network6).</source>
        <translation>%1: Qt on this system has no TLS support (the OpenSSL plugin of libqt6network6).</translation>
    </message>
    <message>
        <source>%1: порт не говорит на TLS (обычный порт): укажите его как tcp:// или rfc2217://.</source>
        <translation>%1: the port speaks no TLS (a plain port): name it tcp:// or rfc2217://.</translation>
    </message>
    <message>
        <source>%1: порт говорит на TLS: укажите его как %2.</source>
        <translation>%1: the port speaks TLS: name it %2.</translation>
    </message>
    <message>
        <source>%1: сертификат сервера не заверен доверенным (субъект «%2», издатель «%3», отпечаток SHA-256 %4). Если владелец сервера подтверждает этот отпечаток, задайте у сервера в файле объекта ca (сертификат УЦ или самого сервера) или pin = &quot;sha256:%4&quot;.</source>
        <translation>%1: the server&apos;s certificate is not trusted (subject “%2”, issuer “%3”, SHA-256 fingerprint %4). If the server&apos;s owner confirms this fingerprint, give the server in the site file ca (the CA&apos;s certificate or the server&apos;s own) or pin = &quot;sha256:%4&quot;.</translation>
    </message>
    <message>
        <source>%1: сертификат сервера выписан не на %2 (в нём: %3): назовите сервер так, как в сертификате, или выпустите сертификат на %2.</source>
        <translation>%1: the server&apos;s certificate is not made out to %2 (it names %3): name the server as its certificate does, or have a certificate made for %2.</translation>
    </message>
    <message>
        <source>%1: срок действия сертификата сервера истёк %2: обновите сертификат на сервере (или проверьте часы этого компьютера).</source>
        <translation>%1: the server&apos;s certificate expired on %2: have it renewed on the server (or check this computer&apos;s clock).</translation>
    </message>
    <message>
        <source>%1: сертификат сервера действует только с %2: проверьте часы этого компьютера.</source>
        <translation>%1: the server&apos;s certificate is valid only from %2: check this computer&apos;s clock.</translation>
    </message>
    <message>
        <source>%1: сертификат сервера (SHA-256 %2) не тот, что закреплён (%3): это другой сервер или новый сертификат; уточните у владельца сервера, прежде чем закреплять новый.</source>
        <translation>%1: the server&apos;s certificate (SHA-256 %2) is not the one pinned (%3): another server, or a new certificate; ask the server&apos;s owner before pinning it.</translation>
    </message>
    <message>
        <source>%1: сервер закрыл соединение сразу после начала TLS, не сказав почему (если он отверг клиентский сертификат, попросите разрешить его на сервере: у ser2net — папка allowed_certs в authdir).</source>
        <translation>%1: the server closed the connection right after TLS began, without saying why (if it refused the client certificate, have it allowed on the server: ser2net&apos;s authdir&apos;s allowed_certs).</translation>
    </message>
    <message>
        <source>%1: сервер закрыл соединение сразу после начала TLS, не сказав почему (если он требует клиентский сертификат, укажите cert и key у сервера в файле объекта).</source>
        <translation>%1: the server closed the connection right after TLS began, without saying why (if it wants a client certificate, give the server cert and key in the site file).</translation>
    </message>
    <message>
        <source>%1: ничего не отправлено: время отклика пути (%2 мс) слишком велико, чтобы за %3 с отличить сервер TLS от сервера telnet, который говорит первым.</source>
        <translation>%1: nothing was sent: the path&apos;s round trip (%2 ms) is too long to tell within %3 s a TLS server from a telnet one, which speaks first.</translation>
    </message>
    <message>
        <source>%1: сервер требует клиентский сертификат, а он не задан: укажите cert и key у сервера в файле объекта.</source>
        <translation>%1: the server asks for a client certificate and none was given: give the server cert and key in the site file.</translation>
    </message>
    <message>
        <source>%1: сервер отверг клиентский сертификат: попросите разрешить его на сервере (у ser2net — папка allowed_certs в authdir) или возьмите сертификат, выпущенный для этого объекта.</source>
        <translation>%1: the server refused the client certificate: have it allowed on the server (ser2net: the allowed_certs folder in its authdir), or use the certificate made for this site.</translation>
    </message>
    <message>
        <source>%1: сбой TLS: %2.</source>
        <translation>%1: TLS failed: %2.</translation>
    </message>
    <message>
        <source>На этом объекте уже идёт другая запись (файл %1 занят). Ничего не отправлено.</source>
        <translation>Another write on this site is running (%1 is locked). Nothing was sent.</translation>
    </message>
    <message>
        <source>На этом объекте уже идёт другая запись (процесс %1, пользователь %2, компьютер %3, с %4). Ничего не отправлено.</source>
        <translation>Another write on this site is running (pid %1, user %2, host %3, since %4). Nothing was sent.</translation>
    </message>
    <message>
        <source>Не удалось заблокировать журнал объекта (%1): %2. Ничего не отправлено.</source>
        <translation>Cannot lock the site&apos;s record (%1): %2. Nothing was sent.</translation>
    </message>
    <message>
        <source>Не удалось заблокировать журнал объекта: имя %1 занято посторонним файлом, уберите его. Ничего не отправлено.</source>
        <translation>Cannot lock the site&apos;s record: the name %1 is taken by a file that is no lock file; move it away. Nothing was sent.</translation>
    </message>
    <message>
        <source>Строка в журнал объекта %1 не записана: %2.</source>
        <translation>The line for the site&apos;s record %1 was not written: %2.</translation>
    </message>
    <message>
        <source>Дверь %1 теперь отличается от группы %2: %3.</source>
        <translation>The door %1 now differs from its group %2: %3.</translation>
    </message>
    <message>
        <source>Дверь %1 теперь отличается от того, что ей задаёт объект (группа %2 и её собственные настройки): %3.</source>
        <translation>The door %1 now differs from what the site gives it (its group %2 and its own settings): %3.</translation>
    </message>
</context>
<context>
    <name>vantrel::CheckView</name>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Сохранить в файл…</source>
        <translation>Save to file…</translation>
    </message>
    <message>
        <source>Время прихода</source>
        <translation>Arrival time</translation>
    </message>
</context>
<context>
    <name>vantrel::MainWindow</name>
    <message>
        <source>Ошибка открытия %1</source>
        <translation>Error opening %1</translation>
    </message>
    <message>
        <source>Проверка</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Устройство не выбрано.</source>
        <translation>No device selected.</translation>
    </message>
    <message>
        <source>Настройки прочитаны.</source>
        <translation>Settings read.</translation>
    </message>
    <message>
        <source>Успешно записано.</source>
        <translation>Written successfully.</translation>
    </message>
    <message>
        <source>Файлы CFG (*.CFG)</source>
        <translation>CFG files (*.CFG)</translation>
    </message>
    <message>
        <source>Файлы ROM (*.ROM)</source>
        <translation>ROM files (*.ROM)</translation>
    </message>
    <message>
        <source>Идёт загрузка прошивки. Если прервать её, считыватель останется в загрузчике без прошивки, и загрузку придётся повторить.

Прервать загрузку и закрыть окно?</source>
        <translation>Firmware is being loaded. If you stop now, the reader stays in its boot-loader without firmware, and the upload must be repeated.

Stop the upload and close the window?</translation>
    </message>
    <message>
        <source>Идёт запись настроек. Если прервать её, в считывателе останутся частично записанные настройки, не сохранённые в его памяти.

Прервать запись и закрыть окно?</source>
        <translation>The settings are being written. If you stop now, the reader keeps partly written settings that are not stored in its memory.

Stop writing and close the window?</translation>
    </message>
    <message>
        <source>Проверка: порт закрыт</source>
        <translation>Check: port closed</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>блок %1 из %2</source>
        <translation>block %1 of %2</translation>
    </message>
    <message>
        <source>блок %1 из %2, осталось %3 с</source>
        <translation>block %1 of %2, %3 s left</translation>
    </message>
    <message>
        <source>Прочитать настройки из считывателя</source>
        <translation>Read the settings from the reader</translation>
    </message>
    <message>
        <source>Записать настройки в считыватель и сохранить их в его памяти</source>
        <translation>Write the settings to the reader and store them in its memory</translation>
    </message>
    <message>
        <source>Сохранить настройки в файл CFG</source>
        <translation>Save the settings to a CFG file</translation>
    </message>
    <message>
        <source>Загрузить настройки из файла CFG</source>
        <translation>Load the settings from a CFG file</translation>
    </message>
    <message>
        <source>Загрузить в считыватель прошивку из файла ROM</source>
        <translation>Load firmware from a ROM file into the reader</translation>
    </message>
    <message>
        <source>Включить или выключить режим проверки</source>
        <translation>Turn check mode on or off</translation>
    </message>
    <message>
        <source>Порт считывателя; Enter читает его настройки</source>
        <translation>The reader&apos;s port; Enter reads its settings</translation>
    </message>
</context>
</TS>
