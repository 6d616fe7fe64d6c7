import java.io.BufferedWriter;
import java.io.IOException;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Makes the class list of a runtime's class-data archive from the lists given
 * (the runtime's own, a training run's), for the runtime it runs on:
 *
 *   java -cp ... ClassListFilter OUT LIST... [--app JAR...]
 *
 * A line is kept only when every class it names is in one of this runtime's
 * modules and none is the application's (those stay out of the runtime's
 * archive); lines the dump cannot read (4096 characters and more) and classes
 * of other loaders go too. Lines repeated in a later list are written once.
 * Prints how many classes the list holds.
 */
public final class ClassListFilter {
    private static final int LONGEST_LINE = 4095;
    private static final Pattern REFERENCE = Pattern.compile("L([^;\\[]+);");

    private ClassListFilter() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length < 2) {
            System.err.println("usage: ClassListFilter OUT LIST... [--app JAR...]");
            System.exit(2);
        }
        List<Path> lists = new ArrayList<>();
        Set<String> application = new HashSet<>();
        boolean jars = false;
        for (int i = 1; i < args.length; i++) {
            if (args[i].equals("--app")) {
                jars = true;
            } else if (jars) {
                addClassesOf(args[i], application);
            } else {
                lists.add(Paths.get(args[i]));
            }
        }
        Set<String> packages = new HashSet<>();
        for (ModuleReference module : ModuleFinder.ofSystem().findAll()) {
            for (String name : module.descriptor().packages()) {
                packages.add(name.replace('.', '/'));
            }
        }

        Set<String> kept = new LinkedHashSet<>();
        int classes = 0;
        int dropped = 0;
        for (Path list : lists) {
            for (String line : Files.readAllLines(list, StandardCharsets.UTF_8)) {
                line = line.trim();
                if (line.isEmpty() || line.startsWith("#") || kept.contains(line)) {
                    continue;
                }
                if (keep(line, packages, application)) {
                    kept.add(line);
                    if (!line.startsWith("@")) {
                        classes++;
                    }
                } else {
                    dropped++;
                }
            }
        }
        try (BufferedWriter out = Files.newBufferedWriter(Paths.get(args[0]), StandardCharsets.UTF_8)) {
            for (String line : kept) {
                out.write(line);
                out.write('\n');
            }
        }
        System.out.println(classes + " classes, " + (kept.size() - classes) + " other lines; " + dropped
                + " lines left out");
    }

    static boolean keep(String line, Set<String> packages, Set<String> application) {
        if (line.length() > LONGEST_LINE) {
            return false;
        }
        String[] words = line.split(" +");
        if (line.startsWith("@")) {
            if (line.startsWith("@lambda-proxy") && (words.length < 2 || !ours(words[1], packages, application))) {
                return false;
            }
            Matcher m = REFERENCE.matcher(line);
            while (m.find()) {
                if (!ours(m.group(1), packages, application)) {
                    return false;
                }
            }
            return true;
        }
        // Classes a custom loader defined name their source: the dump cannot find them.
        return !line.contains(" source: ") && ours(words[0], packages, application);
    }

    private static boolean ours(String name, Set<String> packages, Set<String> application) {
        int slash = name.lastIndexOf('/');
        return slash > 0 && packages.contains(name.substring(0, slash)) && !application.contains(name);
    }

    private static void addClassesOf(String jar, Set<String> classes) throws IOException {
        try (JarFile file = new JarFile(jar)) {
            Enumeration<JarEntry> entries = file.entries();
            while (entries.hasMoreElements()) {
                String name = entries.nextElement().getName();
                if (name.endsWith(".class")) {
                    name = name.replaceFirst("^META-INF/versions/[0-9]+/", "");
                    classes.add(name.substring(0, name.length() - ".class".length()));
                }
            }
        }
    }
}
