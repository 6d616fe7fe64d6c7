package vakboot.sampleapp;

import com.sun.management.HotSpotDiagnosticMXBean;
import java.io.BufferedReader;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;

/**
 * The sample application started by the booter. Element 0 of its arguments
 * is the launch key; the rest are the user's arguments.
 *
 * Arguments that steer it, for the tests:
 *   --throw          the boot method ends by throwing
 *   --exit=N         System.exit(N) inside the boot method
 *   --thread=MS      a non-daemon thread that runs MS milliseconds after the boot method returned
 *   --until=PATH     a non-daemon thread that runs until PATH exists, so that a test, not the clock,
 *                    says how long the application runs
 *   --read           echoes each line read from standard input, until its end
 *   --hook           a shutdown hook that says when it runs (on a signal or at the end)
 *   --copy=FROM,TO   copies the file FROM to TO, each named as given (relative to the working directory)
 */
public final class SampleApplication {
    private SampleApplication() {
    }

    /** For starting the same work with plain java: the launch key must be given first. */
    public static void main(String[] args) {
        run(args);
    }

    public static void run(String[] args) {
        if (args.length == 0 || !keyAccepted(args[0])) {
            System.err.println("sample application: refused: start it through its launcher "
                    + "(the launch key is missing or wrong)");
            System.exit(2);
        }
        StringBuilder out = new StringBuilder();
        out.append("sample application: launch key accepted\n");
        out.append("arguments: ").append(args.length - 1).append('\n');
        for (int i = 1; i < args.length; i++) {
            out.append("argument[").append(i).append("]: ").append(escape(args[i])).append('\n');
        }
        out.append("max heap: ").append(maxHeapOption()).append('\n');
        out.append("jvm options:");
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            out.append(' ').append(escape(option));
        }
        out.append('\n');
        out.append("java.class.path: ").append(escape(System.getProperty("java.class.path"))).append('\n');
        out.append("java.home: ").append(escape(System.getProperty("java.home"))).append('\n');
        out.append("os.arch: ").append(System.getProperty("os.arch")).append('\n');
        for (String name : new String[] {"LD_LIBRARY_PATH", "NLSPATH", "XFILESEARCHPATH"}) {
            String value = System.getenv(name);
            out.append("env ").append(name).append(": ").append(value == null ? "(not set)" : escape(value))
                    .append('\n');
        }
        // Set only by the installation's start command.
        String callerDir = System.getenv("VAK_CALLER_DIR");
        if (callerDir != null) {
            out.append("env VAK_CALLER_DIR: ").append(escape(callerDir)).append('\n');
        }
        System.out.print(out);
        System.out.flush();

        for (int i = 1; i < args.length; i++) {
            String arg = args[i];
            if (arg.equals("--throw")) {
                throw new IllegalStateException("sample application: thrown on request");
            } else if (arg.startsWith("--exit=")) {
                System.exit(Integer.parseInt(arg.substring("--exit=".length())));
            } else if (arg.startsWith("--thread=")) {
                startLingeringThread(Long.parseLong(arg.substring("--thread=".length())), null);
            } else if (arg.startsWith("--until=")) {
                startLingeringThread(0, new File(arg.substring("--until=".length())));
            } else if (arg.equals("--hook")) {
                Runtime.getRuntime().addShutdownHook(new Thread(new Runnable() {
                    public void run() {
                        System.out.println("sample application: shutdown hook ran");
                        System.out.flush();
                    }
                }));
            } else if (arg.equals("--read")) {
                echoInput();
            } else if (arg.startsWith("--copy=")) {
                copyFile(arg.substring("--copy=".length()));
            }
        }
        System.out.println("sample application: boot method returns");
    }

    private static void echoInput() {
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        try {
            for (String line = in.readLine(); line != null; line = in.readLine()) {
                System.out.println("sample application: read: " + escape(line));
                System.out.flush();
            }
            System.out.println("sample application: end of input");
        } catch (IOException e) {
            System.out.println("sample application: input failed: " + e.getMessage());
        }
        System.out.flush();
    }

    private static void copyFile(String names) {
        int comma = names.indexOf(',');
        File from = new File(names.substring(0, comma));
        File to = new File(names.substring(comma + 1));
        try (FileOutputStream out = new FileOutputStream(to)) {
            Files.copy(from.toPath(), out);
            System.out.println("sample application: copied " + escape(from.getAbsolutePath()) + " to "
                    + escape(to.getAbsolutePath()));
        } catch (IOException e) {
            System.out.println("sample application: copy failed: " + e);
        }
        System.out.flush();
    }

    private static void startLingeringThread(final long millis, final File until) {
        Thread thread = new Thread(new Runnable() {
            public void run() {
                try {
                    Thread.sleep(millis);
                    while (until != null && !until.exists()) {
                        Thread.sleep(10);
                    }
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                System.out.println("sample application: thread ended");
                System.out.flush();
            }
        });
        thread.setDaemon(false);
        thread.start();
    }

    /** The -Xmx option the JVM was started with, and the heap limit it set (the same for every collector). */
    private static String maxHeapOption() {
        String option = "(none)";
        for (String arg : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            if (arg.startsWith("-Xmx")) {
                option = arg;
            }
        }
        HotSpotDiagnosticMXBean hotspot = ManagementFactory.getPlatformMXBean(HotSpotDiagnosticMXBean.class);
        return option + " (MaxHeapSize " + hotspot.getVMOption("MaxHeapSize").getValue() + " bytes)";
    }

    private static boolean keyAccepted(String key) {
        try {
            byte[] digest = MessageDigest.getInstance("SHA-256").digest(key.getBytes(StandardCharsets.UTF_8));
            StringBuilder hex = new StringBuilder();
            for (byte b : digest) {
                hex.append(String.format("%02x", b & 0xff));
            }
            return MessageDigest.isEqual(hex.toString().getBytes(StandardCharsets.US_ASCII),
                    LaunchKeyDigest.SHA256.getBytes(StandardCharsets.US_ASCII));
        } catch (NoSuchAlgorithmException e) {
            return false;
        }
    }

    /** Printable ASCII as it is; everything else as \\uXXXX, so that tests see exactly what arrived. */
    static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c >= 0x20 && c < 0x7f && c != '\\') {
                out.append(c);
            } else {
                out.append(String.format("\\u%04X", (int) c));
            }
        }
        return out.toString();
    }
}
